#include "basic/widgets/InstanceChannel.h"

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "basic/Cp1252.h"
#include "basic/widgets/QtGlue.h"
#include "platform/PlatformFiles.h"
#include "platform/ProcessQuery.h"

namespace {

// Empty when this account has no folder of its own for them: then there is no channel.
QString SocketFolder() { return ToQString(PfRunFolder()); }

// The session's display in a form fit for a file name: ":0" stays, "/" and other odd
// characters become "_" (a Wayland display is a path).
QString DisplayPart() {
  const QString display =
      ToQString(DisplayIdentity(FromQString(qEnvironmentVariable("WAYLAND_DISPLAY")),
                                FromQString(qEnvironmentVariable("DISPLAY")),
                                FromQString(qEnvironmentVariable("XDG_RUNTIME_DIR"))));
  QString part;
  for (const QChar c : display.left(64))
    part += c.isLetterOrNumber() || c == u':' || c == u'.' || c == u'-' ? c : QChar(u'_');
  return part;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

QString SocketPath(const std::string& channelName) {
  const QString folder = SocketFolder();
  if (folder.isEmpty()) return QString();
  QString path = folder + ToQString(channelName) + "-" + QString::number(PfEffectiveUser());
  const QString display = DisplayPart();
  if (!display.isEmpty()) path += "-" + display;
  return path;
}

QByteArray EncodeCode(int code) {
  QByteArray bytes(4, '\0');
  const auto value = static_cast<quint32>(code);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

int DecodeCode(const QByteArray& bytes) {
  quint32 value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<quint32>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return static_cast<int>(value);
}

// The socket's other end runs as this account. Whoever else made a socket of the channel's
// name (in a folder others may write in) is not the running program, whatever it answers.
bool PeerIsThisAccount(const QLocalSocket& socket) {
  TPfPeer peer;
  return PfSocketPeer(static_cast<int>(socket.socketDescriptor()), peer) == 0 &&
         peer.account == PfEffectiveUser();
}

// Connected to a listener of this account at `path`; false (and closed) otherwise.
bool ConnectToOwnListener(QLocalSocket& socket, const QString& path, int timeoutMs) {
  if (path.isEmpty()) return false;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (PeerIsThisAccount(socket)) return true;
  socket.abort();
  return false;
}

}  // namespace

std::string ChannelSocketPath(const std::string& channelName) {
  return FromQString(SocketPath(channelName));
}

std::string SessionDisplay() { return FromQString(DisplayPart()); }

std::string DisplayIdentity(const std::string& wayland, const std::string& x11,
                            const std::string& runtimeDir) {
  if (!wayland.empty()) {
    if (wayland.front() == '/' || runtimeDir.empty()) return wayland;
    return runtimeDir + (runtimeDir.back() == '/' ? "" : "/") + wayland;
  }
  const size_t colon = x11.rfind(':');
  if (colon == std::string::npos) return x11;
  // After the last colon: the display's number, then nothing or "." and the screen's.
  const std::string tail = x11.substr(colon + 1);
  size_t digits = 0;
  while (digits < tail.size() && IsDigit(tail[digits])) ++digits;
  if (digits == 0 || digits > 9) return x11;
  if (digits < tail.size()) {
    if (tail[digits] != '.' || digits + 1 == tail.size()) return x11;
    for (size_t i = digits + 1; i < tail.size(); ++i)
      if (!IsDigit(tail[i])) return x11;
  }
  std::string host = x11.substr(0, colon);
  // A host that begins with "/" is the path of a socket, and stays as written.
  if (host.empty() || host.front() != '/') {
    bool unixProtocol = false;
    const size_t slash = host.rfind('/');
    if (slash != std::string::npos) {
      unixProtocol = AnsiSameText(host.substr(0, slash), "unix");
      host = host.substr(slash + 1);
    }
    host = AnsiLowerCase(host);
    // The local socket, whatever host is written beside the protocol.
    if (unixProtocol || host == "unix") host.clear();
  }
  return host + ":" + std::to_string(std::stoul(tail.substr(0, digits)));
}

bool ChannelListenerExists(const std::string& channelName) {
  QLocalSocket socket;
  if (!ConnectToOwnListener(socket, SocketPath(channelName), kChannelTimeoutMs)) return false;
  socket.disconnectFromServer();
  return true;
}

int SendChannelCode(const std::string& channelName, int code, int timeoutMs) {
  QLocalSocket socket;
  if (!ConnectToOwnListener(socket, SocketPath(channelName), timeoutMs)) return 0;
  if (socket.write(EncodeCode(code)) != 4) return 0;
  // The bytes may have gone out at once; waiting is only for what is still buffered (a wait
  // with nothing left to write reports failure).
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return 0;
  QByteArray answer;
  while (answer.size() < 4) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs)) return 0;
    answer += socket.read(4 - answer.size());
  }
  socket.disconnectFromServer();
  return DecodeCode(answer);
}

TChannelListener::TChannelListener(std::string channelName, QObject* parent)
    : QObject(parent), channelName_(std::move(channelName)) {}

TChannelListener::~TChannelListener() { Remove(); }

bool TChannelListener::Listen() {
  if (Listening()) return true;
  const QString path = SocketPath(channelName_);
  if (path.isEmpty()) return false;
  auto server = std::make_unique<QLocalServer>();
  if (!server->listen(path)) {
    if (server->serverError() != QAbstractSocket::AddressInUseError) return false;
    // The socket exists. Our own program answering on it runs; a socket nobody of this
    // account listens on was left behind by a process that died, or put there by another
    // account, and is ours to take over.
    if (ChannelListenerExists(channelName_)) return false;
    QLocalServer::removeServer(path);
    if (!server->listen(path)) return false;
  }
  // Only the user may connect. (Qt's own access options are not used: they bind in a
  // temporary folder and rename the socket over the path, which would take the channel
  // away from a process that listens there.)
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  connect(server.get(), &QLocalServer::newConnection, this, &TChannelListener::OnNewConnection);
  server_ = std::move(server);
  return true;
}

bool TChannelListener::Listening() const { return server_ && server_->isListening(); }

void TChannelListener::Remove() {
  if (!server_) return;
  // Closing removes the socket file that this server made.
  server_->close();
  server_.reset();
}

void TChannelListener::OnNewConnection() {
  while (server_ && server_->hasPendingConnections()) {
    QLocalSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    socket->setParent(this);
    // Only this account's processes are heard (the socket's mode says so too, but only
    // from a moment after it was made).
    if (!PeerIsThisAccount(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    if (socket->bytesAvailable() >= 4) OnReadyRead(socket);
  }
}

void TChannelListener::OnReadyRead(QLocalSocket* socket) {
  if (socket->property("answered").toBool() || socket->bytesAvailable() < 4) return;
  socket->setProperty("answered", true);
  const int code = DecodeCode(socket->read(4));
  if (!receiver_) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // The receiver may run a nested event loop (raising a window does not, a message box
  // would); the socket must survive it or be known gone.
  QPointer<QLocalSocket> guard(socket);
  const int answer = receiver_(code);
  if (!guard) return;
  guard->write(EncodeCode(answer));
  guard->flush();
  guard->disconnectFromServer();
}
