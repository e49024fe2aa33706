/*
 * Runs two kinds of search that report to one observer. The broadcast search shares a socket
 * between a sending and a receiving thread, both governed by running_. Each single-address search
 * has its own thread and socket and is kept in probes_ until it is joined. Observer calls can come
 * from several threads at once, so the observer must do its own locking and outlive the finder.
 */
#include "discovery/device_finder.h"

#include <chrono>

#include "discovery/lan_reply.h"
#include "platform/adapters.h"
#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

// One byte more than the reply buffer: a datagram that fills it was longer than 1024
// bytes and is dropped, as a receive into exactly 1024 bytes would fail on it.
constexpr size_t kReceiveSize = kLanReplyBufferSize + 1;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

DeviceFinder::DeviceFinder(DeviceFinderObserver* observer) : observer_(observer) {}

DeviceFinder::~DeviceFinder() {
  // Both kinds of thread use the finder's members, so all of them must be joined before the
  // members go.
  StopSearch();
  ReapProbes(true);
}

bool DeviceFinder::StartSearch() {
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (running_.load()) return true;
  CASTORA_TRACE_IF(g_trace.netFinder, "StartSearch\n");
  // Receivers answer to the port a probe came from, so the socket that sends is also the one to
  // listen on.
  socket_ = net::UdpBind(0, true);
  if (socket_ == net::kInvalidSocket) return false;
  // The receive thread also looks at the running flag between receives.
  net::SetRecvTimeout(socket_, kReceiveRetryMs);
  // Set before the threads start, since both loops test it first and would otherwise end at once.
  running_.store(true);
  broadcast_thread_ = std::thread(&DeviceFinder::BroadcastFunc, this);
  receive_thread_ = std::thread(&DeviceFinder::ReceiveFunc, this);
  return true;
}

void DeviceFinder::StopSearch() {
  std::lock_guard<std::mutex> lock(control_mutex_);
  // A finder that never searched returns here, which lets the destructor call this
  // unconditionally.
  if (!running_.load() && !broadcast_thread_.joinable() && !receive_thread_.joinable()) return;
  CASTORA_TRACE_IF(g_trace.netFinder, "StopSearch\n");
  running_.store(false);
  // Wakes a waiting receive. Closing has to wait for the joins, or a thread could use a handle the
  // system has already given to another socket.
  net::ShutdownSocket(socket_);
  if (broadcast_thread_.joinable()) broadcast_thread_.join();
  // StopSearch must not be called from the broadcast search's OnDeviceFound: that runs on this
  // thread, which cannot join itself.
  if (receive_thread_.joinable()) receive_thread_.join();
  net::CloseSocket(socket_);
}

void DeviceFinder::BroadcastFunc() {
  const auto probe = LanProbe();
  while (running_.load()) {
    // The adapters are listed anew on each pass, so a network that comes up during the search is
    // covered too.
    for (const AdapterInfo& adapter : ListAdapters()) {
      if (adapter.ipv4 == 0) continue;
      // Sets all host bits: with a 26-bit netmask, host 20 becomes host 63.
      std::string target = net::FormatIPv4(DirectedBroadcastAddress(adapter.ipv4, adapter.netmask));
      for (int i = 0; i < kProbesPerAdapter; ++i) {
        // A failing send is ignored; the next pass tries again.
        net::UdpSendTo(socket_, target, kLanSearchPort, probe.data(), probe.size());
      }
    }
    // The flag is not looked at during this sleep, so StopSearch may wait about 100 ms for it.
    SleepMs(kBroadcastPeriodMs);
  }
}

void DeviceFinder::ReceiveFunc() {
  uint8_t buffer[kReceiveSize];
  while (running_.load()) {
    std::string source;
    long n = net::UdpRecvFrom(socket_, buffer, sizeof buffer, &source);
    if (!running_.load()) break;
    if (n <= 0) {
      // Time-outs and errors are not told apart; the pause keeps a socket that fails at once from
      // spinning the loop.
      SleepMs(kReceiveRetryMs);
      continue;
    }
    if (static_cast<size_t>(n) > kLanReplyBufferSize) continue;  // too long: dropped
    auto record = std::make_unique<DeviceRecord>(ParseLanReply(buffer, n, source));
    // Traced before the hand-over, as record is null after the move.
    CASTORA_TRACE_IF(g_trace.netFinder, "found %s\n", record->IpText().c_str());
    observer_->OnDeviceFound(std::move(record));
  }
}

void DeviceFinder::SearchAddress(const std::string& address) {
  // Joins only probes already marked done, so running ones do not hold up the caller.
  ReapProbes(false);
  observer_->OnSearchStarted();
  // Each probe keeps its own copy of the address, so a second probe started while one
  // runs can't change the first one's target.
  std::string target = address.substr(0, DeviceRecord::kIpSize - 1);
  // The thread and its entry in probes_ share the flag, because the entry may move when the vector
  // grows.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(probes_mutex_);
  probes_.push_back({std::thread([this, target, done] {
                       ProbeFunc(target);
                       done->store(true);
                     }),
                     done});
}

// Makes up to five attempts per adapter. The socket is not tied to an adapter, so the adapter
// count only sets the number of tries: two adapters and no reply mean ten sends and about a second
// of pauses.
void DeviceFinder::ProbeFunc(std::string address) {
  net::SocketHandle s = net::UdpBind(0, false);
  if (s == net::kInvalidSocket) {
    observer_->OnSearchFailed();
    return;
  }
  net::SetRecvTimeout(s, kProbeReceiveTimeoutMs);
  const auto probe = LanProbe();
  uint8_t buffer[kReceiveSize];
  bool found = false;
  std::vector<AdapterInfo> adapters = ListAdapters();
  for (size_t a = 0; a < adapters.size(); ++a) {
    for (int attempt = 0; attempt < kProbeAttemptsPerAdapter; ++attempt) {
      net::UdpSendTo(s, address, kLanSearchPort, probe.data(), probe.size());
      std::string source;
      long n = net::UdpRecvFrom(s, buffer, sizeof buffer, &source);
      if (n > 0 && static_cast<size_t>(n) <= kLanReplyBufferSize) {
        observer_->OnDeviceFound(std::make_unique<DeviceRecord>(ParseLanReply(buffer, n, source)));
        found = true;
        // Leaves only the attempts for this adapter. The next adapter's round still runs, so one
        // receiver can be reported several times.
        break;
      }
      // A reply that arrives during the pause is read by the next attempt.
      SleepMs(kProbeRetryMs);
    }
  }
  net::CloseSocket(s);
  if (found) {
    observer_->OnSearchSucceeded();
  } else {
    observer_->OnSearchFailed();
  }
}

void DeviceFinder::ReapProbes(bool all) {
  // Entries are moved out under the lock but joined without it, so a slow probe does not block
  // access to probes_.
  std::vector<Probe> finished;
  {
    std::lock_guard<std::mutex> lock(probes_mutex_);
    for (auto it = probes_.begin(); it != probes_.end();) {
      if (all || it->done->load()) {
        finished.push_back(std::move(*it));
        it = probes_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Probe& p : finished) p.thread.join();
}

}  // namespace castora
