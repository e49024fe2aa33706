/*
 * Answers PIN lookups with FlatBuffers commands. A received frame is verified, its PIN is looked
 * up in the answer table, and the encoded answer or refusal goes back on the connection that
 * asked. One mutex guards the table and the last PIN, which the server's callback shares with
 * callers; the counter and the silent flag are atomics. The three builders keep no state and can
 * be used without a server.
 */
#include "tools/receiver-emu/discovery/query_server_emu.h"

#include "discovery/query_messages.h"

namespace castora::emu {
namespace {

constexpr uint8_t kResultSuccess = 1;

// Copies the finished bytes out, because the builder owns its buffer and frees it when the calling
// function returns.
std::vector<uint8_t> Bytes(flatbuffers::FlatBufferBuilder& fbb) {
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

}  // namespace

std::vector<uint8_t> BuildQueryAnswer(const QueryAnswer& answer) {
  flatbuffers::FlatBufferBuilder fbb;
  // Strings, vectors and inner tables must be complete before the table that refers to them is
  // begun, so the command itself comes last.
  auto head = query::CreateResponseHead(fbb, kResultSuccess);
  std::vector<flatbuffers::Offset<flatbuffers::String>> ips;
  for (const std::string& ip : answer.ip_list) ips.push_back(fbb.CreateString(ip));
  auto list = fbb.CreateVector(ips);
  auto name = fbb.CreateString(answer.name);
  auto extra = fbb.CreateString(answer.extra);
  auto data = query::CreateQueryServerResponseData(fbb, list, name, extra);
  fbb.Finish(query::CreateCommand(fbb, query::CommandHead_ResponseHead, head.Union(),
                                  query::CommandData_QueryServerResponseData, data.Union()));
  return Bytes(fbb);
}

std::vector<uint8_t> BuildQueryRefusal() {
  flatbuffers::FlatBufferBuilder fbb;
  auto head = query::CreateResponseHead(fbb);  // result left out: a failure
  auto data = query::CreateQueryServerResponseData(fbb);
  fbb.Finish(query::CreateCommand(fbb, query::CommandHead_ResponseHead, head.Union(),
                                  query::CommandData_QueryServerResponseData, data.Union()));
  return Bytes(fbb);
}

std::vector<uint8_t> BuildQueryPing() {
  flatbuffers::FlatBufferBuilder fbb;
  auto head = query::CreateResponseHead(fbb, kResultSuccess);
  auto data = query::CreateResponsePingData(fbb);
  fbb.Finish(query::CreateCommand(fbb, query::CommandHead_ResponseHead, head.Union(),
                                  query::CommandData_ResponsePingData, data.Union()));
  return Bytes(fbb);
}

bool QueryServerEmu::Start(const std::string& address, uint16_t port) {
  return server_.Start(address, port, [this](int c, const std::vector<uint8_t>& b) { OnMessage(c, b); });
}

void QueryServerEmu::SetAnswer(const std::string& pin, QueryAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[pin] = std::move(answer);
}

void QueryServerEmu::SendPing() { server_.SendToAll(BuildQueryPing()); }

std::string QueryServerEmu::LastPin() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_pin_;
}

void QueryServerEmu::OnMessage(int connection, const std::vector<uint8_t>& buffer) {
  const query::Command* command = VerifiedQueryCommand(buffer.data(), buffer.size());
  if (command == nullptr || command->cmd_type() != query::CommandHead_RequestHead) return;
  const query::QueryServerRequestData* request = command->data_as_QueryServerRequestData();
  if (request == nullptr) return;
  std::string pin = request->pin() ? request->pin()->str() : std::string();
  std::vector<uint8_t> reply;
  {
    // The reply is built under the lock because the iterator points into the table, which
    // SetAnswer may change meanwhile. Sending waits until the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    last_pin_ = pin;
    auto it = answers_.find(pin);
    reply = it == answers_.end() ? BuildQueryRefusal() : BuildQueryAnswer(it->second);
  }
  // Counted after last_pin_ is stored, so a caller that sees the count rise finds the matching PIN
  // or a later one.
  ++lookups_;
  if (silent_.load()) return;
  server_.Send(connection, reply);
}

}  // namespace castora::emu
