/*
 * Accepts connections on one thread and reads each on a thread of its own, turning fixed-size
 * frames into records under a shared mutex. Each new record or connection wakes the waiting
 * callers. Stop ends the accept thread first, so no new readers can appear while it shuts down and
 * joins the existing ones.
 */
#include "tools/receiver-emu/reverse/rev_touch_recorder.h"

namespace castora::emu {
namespace {

constexpr size_t kTouchFrameBytes = 19;
// Read as little-endian, so the bytes arrive as 00 AA 55 FF.
constexpr uint32_t kTouchMarker = 0xFF55AA00u;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

RevTouchRecorder::~RevTouchRecorder() { Stop(); }

bool RevTouchRecorder::Start(const std::string& address, uint16_t port) {
  Stop();
  listener_ = net::TcpListen(address, port);
  if (listener_ == net::kInvalidSocket) return false;
  // Asked of the socket, because port 0 lets the system choose one.
  port_ = net::LocalPort(listener_);
  running_.store(true);
  acceptThread_ = std::thread(&RevTouchRecorder::AcceptFunc, this);
  return true;
}

void RevTouchRecorder::Stop() {
  running_.store(false);
  if (listener_ != net::kInvalidSocket) net::ShutdownSocket(listener_);
  if (acceptThread_.joinable()) acceptThread_.join();
  // Closed only after the join, since the accept thread uses this handle until it ends.
  net::CloseSocket(listener_);
  std::vector<std::thread> readers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (net::SocketHandle s : clients_) net::ShutdownSocket(s);
    // The threads are moved out here and joined without the lock: a reader needs the same mutex to
    // store its last touch, so joining under it could deadlock.
    readers.swap(readers_);
  }
  for (std::thread& t : readers) t.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (net::SocketHandle& s : clients_) net::CloseSocket(s);
  clients_.clear();
}

void RevTouchRecorder::AcceptFunc() {
  while (running_.load()) {
    net::SocketHandle client = net::TcpAccept(listener_);
    if (client == net::kInvalidSocket) break;
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection accepted while Stop is under way is closed here and gets no reader.
    if (!running_.load()) {
      net::CloseSocket(client);
      break;
    }
    clients_.push_back(client);
    readers_.emplace_back(&RevTouchRecorder::ReadFunc, this, client);
    connections_.fetch_add(1);
    changed_.notify_all();
  }
}

void RevTouchRecorder::ReadFunc(net::SocketHandle client) {
  uint8_t bytes[kTouchFrameBytes];
  // Only whole frames are recorded; a partial one at the end of a connection is dropped. The
  // handle is left for Stop to close.
  while (running_.load() && net::RecvExact(client, bytes, sizeof bytes)) {
    RecordedRevTouch t;
    t.marker = Le32(bytes);
    t.length = Le32(bytes + 4);
    t.timeOfDay = Le32(bytes + 8);
    t.action = bytes[13];
    t.x = Le16(bytes + 15);
    t.y = Le16(bytes + 17);
    // A frame that fails these checks is still stored, with the flag false, so WaitForTouches
    // counts it too.
    t.wellFormed = t.marker == kTouchMarker && t.length == kTouchFrameBytes && bytes[12] == 1 &&
                   bytes[14] == 1;
    std::lock_guard<std::mutex> lock(mutex_);
    touches_.push_back(t);
    changed_.notify_all();
  }
}

std::vector<RecordedRevTouch> RevTouchRecorder::Touches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return touches_;
}

bool RevTouchRecorder::WaitForTouches(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return touches_.size() >= count; });
}

bool RevTouchRecorder::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_.load() >= count; });
}

}  // namespace castora::emu
