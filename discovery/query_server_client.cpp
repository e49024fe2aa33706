/*
 * Keeps at most one connection to the query server and turns its answers into window events.
 * requestServerDataByPin reuses or opens the socket, makes sure a reader thread runs and sends the
 * request. The reader hands received buffers to HandleMessage, which stores an answer under
 * answer_mutex_ before posting the event; the getters take the same mutex. reader_running_ links
 * the two threads: the owner clears it to stop the reader, and the reader clears it on ending,
 * which makes the next lookup reconnect.
 */
#include "discovery/query_server_client.h"

#include <array>
#include <chrono>
#include <string_view>
#include <vector>

#include "discovery/framed_reader_loop.h"
#include "discovery/message_frame.h"
#include "discovery/query_messages.h"
#include "discovery/utf8_text.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr uint8_t kResultSuccess = 1;
constexpr uint8_t kCmdTypeResponse = query::CommandHead_ResponseHead;

// Addresses of the receivers' own access points, never the address to connect to.
constexpr std::array<std::string_view, 3> kIgnoredAddresses = {"192.168.43.1", "192.168.48.1",
                                                               "192.168.78.1"};

bool IsIgnoredAddress(std::string_view ip) {
  for (std::string_view ignored : kIgnoredAddresses) {
    if (ip == ignored) return true;
  }
  return false;
}

// An absent FlatBuffers string is a null pointer and becomes an empty string here.
std::string Text(const flatbuffers::String* s) { return s ? s->str() : std::string(); }

}  // namespace

#define QUERY_TRACE(...) CASTORA_TRACE_IF(g_trace.commandHandle, __VA_ARGS__)

QueryServerHander::QueryServerHander(EventPoster* window) : window_(window) {}

QueryServerHander::~QueryServerHander() { Stop(); }

void QueryServerHander::Start(const std::string& host, int port) {
  host_ = host.substr(0, kMaxHostLength);
  port_ = port;
  QUERY_TRACE("QueryServer Start\n");
  QUERY_TRACE("sTargetIp:%s,Port:%d\n", host_.c_str(), port_);
}

bool QueryServerHander::CreateSocket() {
  // The range is checked before the cast to 16 bits, which would otherwise turn 65537 into port 1.
  if (port_ <= 0 || port_ > 0xFFFF) return false;
  socket_ = net::TcpConnect(host_, static_cast<uint16_t>(port_), kConnectTimeoutMs);
  return socket_ != net::kInvalidSocket;
}

// Runs on the owner's thread and may block while connecting. A true result only means that the
// request was sent; the answer arrives later as an event from the reader. The PIN is stored first,
// so GetPin returns it even when the lookup fails.
bool QueryServerHander::requestServerDataByPin(const std::string& pin) {
  {
    std::lock_guard<std::mutex> lock(answer_mutex_);
    pin_ = pin;
  }
  // The server may have closed the connection since the last lookup (an idle server
  // after a lookup that timed out, or after a frame it could not follow): its reader has
  // then ended, and the lookup goes out on a new connection.
  if (socket_ != net::kInvalidSocket && !reader_running_.load()) CloseConnection();
  if (socket_ == net::kInvalidSocket) {
    QUERY_TRACE("Query create socket\n");
    if (!CreateSocket()) {
      net::CloseSocket(socket_);
      QUERY_TRACE("create Query socket error...\n");
      window_->Post(WM_EVENT_NSRV, WM_EV_NSRV_FAIL, 0);
      return false;
    }
  }
  // Does nothing when the reader of an earlier lookup still serves this connection.
  StartReadCmdThread();
  QUERY_TRACE("requestServerDataByPin\n");
  std::vector<uint8_t> request = BuildQueryServerRequest(pin);
  if (!SendFrame(socket_, request.data(), request.size())) {
    CloseConnection();  // the next lookup connects afresh
    window_->Post(WM_EVENT_NSRV, WM_EV_NSRV_FAIL, 0);
    return false;
  }
  return true;
}

void QueryServerHander::StartReadCmdThread() {
  if (reader_running_.load()) return;
  // Assigning to a std::thread that is still joinable terminates the program, so the ended reader
  // is joined first.
  if (reader_.joinable()) reader_.join();  // a reader that already ended
  QUERY_TRACE("StartReadCmdThread\n");
  // Set before the thread exists: a reader that ends at once then has its false stand, instead of
  // being overwritten by a late true.
  reader_running_.store(true);
  reader_ = std::thread(&QueryServerHander::ReadingCmdFunc, this);
}

void QueryServerHander::Stop() {
  QUERY_TRACE("QueryServer Stop\n");
  CloseConnection();
}

// The order matters: the flag tells the reader to stop, the shutdown wakes it from a blocked
// receive, the join waits for it, and only then is the handle closed, so the reader never uses a
// closed socket. It must not run on the reader thread, which would be joining itself.
void QueryServerHander::CloseConnection() {
  reader_running_.store(false);
  if (socket_ != net::kInvalidSocket) {
    QUERY_TRACE("Query close socket\n");
    net::ShutdownSocket(socket_);  // ends a receive in progress
  }
  QUERY_TRACE("StopReadCmdThread\n");
  if (reader_.joinable()) reader_.join();
  net::CloseSocket(socket_);
}

void QueryServerHander::ReadingCmdFunc() {
  QUERY_TRACE("ReadingCmdFunc\n");
  const net::SocketHandle s = socket_;  // set before the reader starts, closed after it ends
  // A frame that could not be read ends the connection and this reader; the next lookup
  // then connects afresh.
  RunFramedReader(s, reader_running_,
                  {[this](const uint8_t* data, size_t size) { HandleMessage(data, size); },
                   [](FrameStatus status) {
                     // Traces 0 when no length arrived, and 4 when the prefix was read but the
                     // frame still failed.
                     TraceF("recv ret=%d\n", status == FrameStatus::kNoLength ? 0 : static_cast<int>(kFrameLengthSize));
                   }});
  QUERY_TRACE("out of ReadingCmdFunc\n");
  // The socket stays open here; the owner's thread closes it on the next lookup or on Stop.
  reader_running_.store(false);
}

// Posts FOUND for a usable answer and BADPIN for a response whose head is missing or reports
// anything but success. Rejected buffers, other command types, ping responses and unknown data
// types post nothing.
void QueryServerHander::HandleMessage(const uint8_t* data, size_t size) {
  const query::Command* command = VerifiedQueryCommand(data, size);
  if (command == nullptr) {
    TraceWrite("message rejected\n");
    return;
  }
  QUERY_TRACE("command->cmd_type:%d\n", command->cmd_type());
  if (command->cmd_type() != kCmdTypeResponse) return;
  const query::ResponseHead* head = command->cmd_as_ResponseHead();
  if (head == nullptr || head->result() != kResultSuccess) {
    QUERY_TRACE("ResponseCmd err\n");
    window_->Post(WM_EVENT_NSRV, WM_EV_NSRV_BADPIN, 0);
    return;
  }
  switch (command->data_type()) {
    case query::CommandData_ResponsePingData:
      QUERY_TRACE("CommandData_ResponsePingData\n");
      return;
    case query::CommandData_QueryServerResponseData: {
      QUERY_TRACE("QueryServerResponseData\n");
      const query::QueryServerResponseData* answer = command->data_as_QueryServerResponseData();
      if (answer == nullptr) {
        QUERY_TRACE("default\n");  // a response without its body answers nothing
        return;
      }
      std::string ip, name;
      {
        // One lock covers all three fields, so a getter cannot read a string while it is being
        // replaced. The local copies let the tracing and the post run after the lock is released.
        std::lock_guard<std::mutex> lock(answer_mutex_);
        if (const auto* list = answer->ip_list()) {
          for (const flatbuffers::String* candidate : *list) {
            if (candidate == nullptr) continue;
            std::string text = candidate->str();
            if (!IsIgnoredAddress(text)) {
              ip_ = text;
              break;
            }
          }
        }
        name_ = ValidUtf8(Text(answer->name()));
        extra_ = ValidUtf8(Text(answer->extra()));
        ip = ip_;
        name = name_;
      }
      QUERY_TRACE("ip:%s\n", ip.c_str());
      QUERY_TRACE("name:%s\n", name.c_str());
      // Posted after the fields are stored, so a window that reacts by calling the getters finds
      // this answer.
      window_->Post(WM_EVENT_NSRV, WM_EV_NSRV_FOUND, 0);
      return;
    }
    default:
      QUERY_TRACE("default\n");
      return;
  }
}

std::string QueryServerHander::GetIp() const {
  std::lock_guard<std::mutex> lock(answer_mutex_);
  return ip_;
}
std::string QueryServerHander::GetName() const {
  std::lock_guard<std::mutex> lock(answer_mutex_);
  return name_;
}
std::string QueryServerHander::GetExtra() const {
  std::lock_guard<std::mutex> lock(answer_mutex_);
  return extra_;
}
std::string QueryServerHander::GetPin() const {
  std::lock_guard<std::mutex> lock(answer_mutex_);
  return pin_;
}

}  // namespace castora
