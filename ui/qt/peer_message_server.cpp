/*
 * Passes message numbers between processes of one user over a local socket. The server checks each
 * peer's user id before it reads anything, then reassembles four-byte numbers and gives the
 * handler just the two display messages. SendPeerMessage is the matching client and needs no event
 * loop.
 */
#include "ui/qt/peer_message_server.h"

#include <QLocalSocket>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/single_instance.h"
#include "platform/window_messages.h"

namespace castora {
namespace {

constexpr qint64 kMessageBytes = 4;

bool PeerIsSameUser(qintptr descriptor) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  // The kernel supplies the peer's user id. If it cannot be read, the peer counts as another user.
  if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == getuid();
}

}  // namespace

std::string PeerMessageSocketPath() {
  return UserRuntimeFolder() + "/castora-" + std::to_string(getuid()) + ".sock";
}

PeerMessageServer::PeerMessageServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  // Limits the socket file to this user; it has to be set before listen() to take effect.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &PeerMessageServer::OnConnection);
}

bool PeerMessageServer::Listen(const std::string& path) {
  const QString name = QString::fromStdString(path);
  QLocalServer::removeServer(name);  // a stale socket of an ended instance (one instance runs)
  return server_.listen(name);
}

void PeerMessageServer::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsSameUser(socket->socketDescriptor())) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A stream may deliver a number in pieces or several at once: of 6 waiting bytes, 4 are read
      // and 2 stay buffered for the next signal.
      while (socket->bytesAvailable() >= kMessageBytes) {
        unsigned char b[kMessageBytes];
        socket->read(reinterpret_cast<char*>(b), kMessageBytes);
        // Lowest byte first: 209, 11, 0, 0 gives 209 + 11 * 256 = 3025. The last byte is cast
        // because shifting it as an int could reach the sign bit.
        const uint32_t message = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        if (message == WM_WINDISPLAY_ON || message == WM_WINDISPLAY_OFF) handler_(message);
      }
    });
  }
}

bool SendPeerMessage(uint32_t message, const std::string& path, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(timeoutMs)) return false;
  const unsigned char b[kMessageBytes] = {static_cast<unsigned char>(message), static_cast<unsigned char>(message >> 8),
                                          static_cast<unsigned char>(message >> 16),
                                          static_cast<unsigned char>(message >> 24)};
  socket.write(reinterpret_cast<const char*>(b), kMessageBytes);
  // The timeout applies to each wait, so the call can take about twice timeoutMs. True means the
  // bytes were written, not that the receiver acted on them.
  const bool ok = socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  return ok;
}

}  // namespace castora
