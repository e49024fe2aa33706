#pragma once
// Messages from other processes of the same user (display on 3025, display off 3026)
// through a local socket in the user's runtime folder. Each connection carries one
// 4-byte little-endian message number; peers of another user are refused, and any
// other number is dropped.
#include <QLocalServer>
#include <cstdint>
#include <functional>
#include <string>

namespace castora {

// "<runtime folder>/castora-<uid>.sock".
std::string PeerMessageSocketPath();

class PeerMessageServer : public QObject {
 public:
  using Handler = std::function<void(uint32_t message)>;
  PeerMessageServer(Handler handler, QObject* parent = nullptr);
  bool Listen(const std::string& path = PeerMessageSocketPath());

 private:
  void OnConnection();
  Handler handler_;
  QLocalServer server_;
};

// Sends one message number to a running program (blocking, bounded). False on failure.
bool SendPeerMessage(uint32_t message, const std::string& path = PeerMessageSocketPath(), int timeoutMs = 1000);

}  // namespace castora
