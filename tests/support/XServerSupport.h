#pragma once
// An X server for a test alone (Xvfb), and on it, when the test asks, a real window manager
// (openbox, as Debian ships it). Xvfb picks a display nobody uses itself and names it on a
// pipe (-displayfd): a number chosen here could be taken by another run starting at the same
// moment, and the test would then talk to that run's server. Both are ended with the object.

#include <sys/types.h>

#include <string>

struct xcb_connection_t;

// Whether a program of that name can be started (found in the usual folders).
bool ProgramInstalled(const char* name);

class TXServer {
 public:
  // A screen of that size (24-bit colour).
  explicit TXServer(int width = 640, int height = 480);
  ~TXServer();
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  // ":N" once the server listens; empty when it did not start.
  const std::string& Display() const { return display_; }
  // A client connection to the server; null when it did not start. The caller disconnects.
  xcb_connection_t* Connect() const;
  // Starts openbox on the display; true once it manages the screen, within 20 seconds.
  bool StartWindowManager();

 private:
  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string display_;
};
