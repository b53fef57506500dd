#pragma once
// Shared helpers of the test programs: a temporary folder that cleans itself up and a
// user-interaction double that records every message and answers from a script.

#include <chrono>
#include <deque>
#include <optional>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

#include "basic/UserInteraction.h"

// A fresh folder below the system's temporary folder, removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder as the program spells folders: with a trailing "/".
  std::string Dir() const { return path_.string() + "/"; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures: bytes in, bytes out, no conversion.
std::string ReadAllBytes(const std::string& file);
void WriteAllBytes(const std::string& file, const std::string& bytes);

// Every entry below a folder (links are not followed) with its mode, its owner and, for a
// file, its bytes: compared before and after, it shows that nothing changed there.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

// waitpid(child, status, 0) with a deadline: a child still running after `limit` is killed,
// reaped and -1 returned, so a hung child fails its test instead of stopping the whole run.
pid_t WaitPidWithDeadline(pid_t child, int* status,
                          std::chrono::seconds limit = std::chrono::minutes(1));

// Runs `body` in a child process, whose rights can be taken without touching this one's,
// and gives its exit code (0: every expectation held; -1: it did not exit, or not within a
// minute, and was ended). The folder is open to this process again afterwards.
int ExitCodeInChild(const TTempDir& dir, const std::function<int()>& body);

// Runs `body` in a child process as the account `uid` (its group of the same number, no
// others; 0: as this process's account) and gives its exit code as ExitCodeInChild does
// (126: the account could not be taken). Only root can take another account.
int ExitCodeAsAccount(unsigned uid, const std::function<int()>& body);

// Root writes into every folder and file: a child that must lack rights goes on as nobody.
// False when the rights could not be left.
bool LeaveRootRights();

// Sets an environment variable (or removes it, for nullptr) for the lifetime of the object.
class TEnvScope {
 public:
  TEnvScope(const char* name, const char* value);
  ~TEnvScope();
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A process that only waits, for the lifetime of the object, run from the program file
// `file` (a copy of the system's "sleep" is written there, mode 0755) as `account`: this
// process's own, or any other when this one is root (the folders on the way must let that
// account in). Its command line names the file as given. Ended and collected at the end.
class TWaitingProgram {
 public:
  TWaitingProgram(const std::string& file, unsigned account);
  ~TWaitingProgram();
  TWaitingProgram(const TWaitingProgram&) = delete;
  TWaitingProgram& operator=(const TWaitingProgram&) = delete;

  // The process, once it runs the file; 0 when it could not be started.
  int Pid() const { return pid_; }

 private:
  int pid_ = 0;
};

// Local time is UTC for the lifetime of the object, so that a fixed clock's date and the
// dates written from it agree; the previous TZ comes back afterwards.
class TUtcZone {
 public:
  TUtcZone();
  ~TUtcZone();
  TUtcZone(const TUtcZone&) = delete;
  TUtcZone& operator=(const TUtcZone&) = delete;

 private:
  std::optional<std::string> old_;
};

struct TRecordedMessage {
  TMsgKind kind;
  std::string text;
  std::string caption;  // only when the caller gave one
};

// Records what the code under test says; questions are answered from `answers` in order,
// and with the silent default (No / Cancel / 0) once the script runs out.
class TRecordingInteraction : public IUserInteraction {
 public:
  std::vector<TRecordedMessage> messages;
  std::vector<std::string> questions;
  std::deque<int> answers;
  std::deque<std::string> inputs;
  int pendingEventCalls = 0;

  void ShowMessage(TMsgKind kind, const std::string& text) override;
  void ShowCaptionedMessage(TMsgKind kind, const std::string& caption,
                            const std::string& text) override;
  int Ask(TMsgKind kind, const std::string& text, TAskButtons buttons) override;
  int AskButtons(const std::string& text, const std::string& caption1,
                 const std::string& caption2, bool withCancel,
                 const std::string& caption3) override;
  bool InputText(const std::string& prompt, std::string& value, bool editable) override;
  void ProcessPendingEvents() override { ++pendingEventCalls; }

  // All message texts joined by "\n", for compact assertions.
  std::string AllText() const;
  void Clear();
};

// Installs a TRecordingInteraction for the lifetime of the object.
class TScopedRecorder : public TRecordingInteraction {
 public:
  TScopedRecorder() : scope_(*this) {}

 private:
  TUserInteractionScope scope_;
};
