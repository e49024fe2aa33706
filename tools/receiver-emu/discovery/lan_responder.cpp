/*
 * Answers LAN probes from one thread with a reply datagram built in advance. SetConfig and
 * SetRawReply both replace that reply under config_mutex_, so the later call wins, and the thread
 * picks the change up at its next probe.
 */
#include "tools/receiver-emu/discovery/lan_responder.h"

#include <algorithm>

#include "discovery/lan_reply.h"

namespace castora::emu {
namespace {

// Lowest byte first: 300 becomes 44, 1, 0, 0.
void AppendLength(std::vector<uint8_t>& out, uint32_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

}  // namespace

// With offset 1, status 5, name "AB" and version "1" the reply is 2, 1, 5, then 2, 0, 0, 0, 'A',
// 'B', then 1, 0, 0, 0, '1'. The lengths count bytes, not characters, which matters for UTF-8
// names.
std::vector<uint8_t> BuildLanReply(const LanResponderConfig& config) {
  // Byte 0, n at byte 1, n - 1 filler bytes, then the status at n + 1. The emulator
  // keeps n at 1 or more so that the status never lands on n itself.
  const int n = std::max<int>(config.offset, 1);
  std::vector<uint8_t> reply(static_cast<size_t>(n) + 2, 0);
  reply[0] = 2;
  reply[kReplyOffsetPos] = static_cast<uint8_t>(n);
  reply[static_cast<size_t>(n) + kReplyStatusAfterN] = config.status;
  AppendLength(reply, static_cast<uint32_t>(config.name.size()));
  reply.insert(reply.end(), config.name.begin(), config.name.end());
  AppendLength(reply, static_cast<uint32_t>(config.version.size()));
  reply.insert(reply.end(), config.version.begin(), config.version.end());
  return reply;
}

LanResponder::LanResponder(LanResponderConfig config) : reply_(BuildLanReply(config)) {}

LanResponder::~LanResponder() { Stop(); }

bool LanResponder::Start(uint16_t port) {
  if (running_.load()) return false;
  socket_ = net::UdpBind(port, false);
  if (socket_ == net::kInvalidSocket) return false;
  running_.store(true);
  thread_ = std::thread(&LanResponder::ServeFunc, this);
  return true;
}

void LanResponder::Stop() {
  if (!running_.exchange(false)) return;
  // Shut down to end a waiting receive, but closed only after the join, so the thread never works
  // on a closed handle.
  net::ShutdownSocket(socket_);
  if (thread_.joinable()) thread_.join();
  net::CloseSocket(socket_);
}

void LanResponder::SetConfig(const LanResponderConfig& config) {
  std::lock_guard<std::mutex> lock(config_mutex_);
  reply_ = BuildLanReply(config);
}

void LanResponder::SetRawReply(std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(config_mutex_);
  reply_ = std::move(bytes);
}

void LanResponder::ServeFunc() {
  uint8_t buffer[kLanReplyBufferSize];
  while (running_.load()) {
    std::string peer;
    uint16_t peer_port = 0;
    long n = net::UdpRecvFrom(socket_, buffer, sizeof buffer, &peer, &peer_port);
    // An empty datagram or a receive error ends the thread only when Stop has cleared running_.
    // This test also ensures that buffer[0] was really received.
    if (n <= 0) {
      if (!running_.load()) break;
      continue;
    }
    if (buffer[0] != kLanProbeMarker) continue;
    ++probes_;
    if (silent_.load()) continue;
    std::vector<uint8_t> reply;
    {
      std::lock_guard<std::mutex> lock(config_mutex_);
      // Copied so that the send runs without the lock.
      reply = reply_;
    }
    net::UdpSendTo(socket_, peer, peer_port, reply.data(), reply.size());
  }
}

}  // namespace castora::emu
