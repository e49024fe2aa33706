/*
 * Accepts TCP connections on one thread and gives each its own reader thread, which passes every
 * complete frame to the handler. Connections are kept in a map by id under connections_mutex_,
 * while a mutex in each connection keeps its outgoing frames from mixing. An ended connection
 * stays in the map, marked as not open, until Stop joins its reader and closes its socket. The
 * handler may call Send, but must not call Stop, which would join the thread it runs on.
 */
#include "tools/receiver-emu/discovery/framed_server.h"

#include "discovery/message_frame.h"

namespace castora::emu {

FramedServer::~FramedServer() { Stop(); }

bool FramedServer::Start(const std::string& address, uint16_t port, Handler handler) {
  if (running_.load()) return false;
  listener_ = net::TcpListen(address, port);
  if (listener_ == net::kInvalidSocket) return false;
  // Read back from the socket because port 0 lets the system choose.
  port_ = net::LocalPort(listener_);
  handler_ = std::move(handler);
  running_.store(true);
  accept_thread_ = std::thread(&FramedServer::AcceptFunc, this);
  return true;
}

// The exchange lets only one caller do the work. Shutting the listener down is what ends the wait
// in accept, and its handle is closed only after the join, when the accept thread can no longer
// use it.
void FramedServer::Stop() {
  if (!running_.exchange(false)) return;
  net::ShutdownSocket(listener_);
  if (accept_thread_.joinable()) accept_thread_.join();
  net::CloseSocket(listener_);
  std::map<int, std::shared_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // Takes the connections out under the lock and joins them without it: a reader may be inside a
    // handler that waits for this mutex in Send, and joining it with the lock held would deadlock.
    connections.swap(connections_);
  }
  for (auto& [id, c] : connections) net::ShutdownSocket(c->socket);
  for (auto& [id, c] : connections) {
    if (c->reader.joinable()) c->reader.join();
    net::CloseSocket(c->socket);
  }
}

void FramedServer::AcceptFunc() {
  while (running_.load()) {
    net::SocketHandle s = net::TcpAccept(listener_);
    if (s == net::kInvalidSocket) break;
    if (!running_.load()) {
      net::CloseSocket(s);
      break;
    }
    auto connection = std::make_shared<Connection>();
    connection->socket = s;
    // Ids count up from 1 and are not reused, so a late Send to an old id can't reach a newer
    // client.
    int id = ++accepted_;
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // Stored before the reader starts, so a handler that answers the first frame finds its id.
    connections_[id] = connection;
    connection->reader = std::thread(&FramedServer::ReadFunc, this, id, connection);
  }
}

void FramedServer::ReadFunc(int id, std::shared_ptr<Connection> connection) {
  SocketByteSource source(connection->socket);
  std::vector<uint8_t> body;
  while (running_.load()) {
    FrameStatus status = ReadFrame(source, body);
    if (status != FrameStatus::kMessage) break;  // closed, cut or too long: this connection ends
    handler_(id, body);
  }
  connection->open.store(false);
  net::ShutdownSocket(connection->socket);
}

// The lock covers only the lookup; the shared pointer keeps the connection alive during the write,
// so a slow client doesn't hold up the map. An unknown id or an ended connection gives false.
bool FramedServer::Send(int id, const std::vector<uint8_t>& buffer) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    auto it = connections_.find(id);
    if (it == connections_.end()) return false;
    c = it->second;
  }
  if (!c->open.load()) return false;
  std::vector<uint8_t> frame = FrameBytes(buffer.data(), buffer.size());
  std::lock_guard<std::mutex> lock(c->send_mutex);
  return net::SendAll(c->socket, frame.data(), frame.size());
}

void FramedServer::SendToAll(const std::vector<uint8_t>& buffer) {
  // Ids are gathered first because Send locks the same mutex, which is not recursive.
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    for (auto& [id, c] : connections_) ids.push_back(id);
  }
  for (int id : ids) Send(id, buffer);
}

void FramedServer::SendRawToAll(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  for (auto& [id, c] : connections_) {
    if (!c->open.load()) continue;
    std::lock_guard<std::mutex> send_lock(c->send_mutex);
    net::SendAll(c->socket, bytes.data(), bytes.size());
  }
}

// Each reader notices the shutdown on its own thread, so OpenConnections may take a moment to
// fall.
void FramedServer::CloseConnections() {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  for (auto& [id, c] : connections_) net::ShutdownSocket(c->socket);
}

int FramedServer::OpenConnections() const {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  int open = 0;
  for (auto& [id, c] : connections_) open += c->open.load() ? 1 : 0;
  return open;
}

}  // namespace castora::emu
