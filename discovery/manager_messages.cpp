/*
 * Builds requests as finished FlatBuffers and turns received bytes into a checked Command. Each
 * builder writes head and body first and passes them to Finish, which wraps them in the root table
 * and copies the bytes out. No state is shared between calls, so the window's and the ping thread
 * may build at the same time.
 */
#include "discovery/manager_messages.h"

#include "discovery/message_verifier.h"

namespace castora {
namespace {

// FlatBuffers does not allow a string to be created while a table is open; as an argument it is
// complete before the table begins.
flatbuffers::Offset<manager::RequestHead> TokenHead(flatbuffers::FlatBufferBuilder& fbb,
                                                    std::string_view token) {
  return manager::CreateRequestHead(fbb, fbb.CreateString(token.data(), token.size()));
}

std::vector<uint8_t> Finish(flatbuffers::FlatBufferBuilder& fbb, flatbuffers::Offset<void> head,
                            manager::CommandData type, flatbuffers::Offset<void> body) {
  fbb.Finish(manager::CreateCommand(fbb, manager::CommandHead_RequestHead, head, type, body));
  // Copied because the builder frees its memory when the calling function returns.
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

}  // namespace

// The result points into data and is valid only as long as those bytes are.
const manager::Command* VerifiedManagerCommand(const uint8_t* data, size_t size) {
  if (!IsVerifiedBuffer<manager::Command>(data, size)) return nullptr;
  return flatbuffers::GetRoot<manager::Command>(data);
}

std::vector<uint8_t> BuildAuthRequest(int login_type, std::string_view user, std::string_view digest) {
  flatbuffers::FlatBufferBuilder fbb(kBuilderInitialSize);
  auto head = manager::CreateRequestHead(fbb);
  auto body = manager::CreateRequestAuthData(fbb, fbb.CreateString(user.data(), user.size()),
                                             fbb.CreateString(digest.data(), digest.size()), login_type);
  return Finish(fbb, head.Union(), manager::CommandData_RequestAuthData, body.Union());
}

std::vector<uint8_t> BuildEmptyRequest(std::string_view token, manager::CommandData type) {
  flatbuffers::FlatBufferBuilder fbb(kBuilderInitialSize);
  auto head = TokenHead(fbb, token);
  flatbuffers::Offset<void> body;
  // Each case sets a body that matches the type written beside it; a type not listed here is sent
  // as a ping, tag and body alike.
  switch (type) {
    case manager::CommandData_RequestOrvaneInfoData:
      body = manager::CreateRequestOrvaneInfoData(fbb).Union();
      break;
    case manager::CommandData_RequestSystemInfoData:
      body = manager::CreateRequestSystemInfoData(fbb).Union();
      break;
    default:
      type = manager::CommandData_RequestPingData;
      body = manager::CreateRequestPingData(fbb).Union();
      break;
  }
  return Finish(fbb, head.Union(), type, body);
}

std::vector<uint8_t> BuildSwitchDeviceStateRequest(std::string_view token, std::string_view ip) {
  flatbuffers::FlatBufferBuilder fbb(kBuilderInitialSize);
  auto head = TokenHead(fbb, token);
  auto body = manager::CreateRequestSwitchDeviceStateData(fbb, fbb.CreateString(ip.data(), ip.size()));
  return Finish(fbb, head.Union(), manager::CommandData_RequestSwitchDeviceStateData, body.Union());
}

}  // namespace castora
