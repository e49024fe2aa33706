/*
 * Builds the lookup request and admits received buffers only through the verifier. The pointer
 * VerifiedQueryCommand returns lies inside data, so it lasts only as long as that buffer.
 */
#include "discovery/query_messages.h"

#include "discovery/message_verifier.h"

namespace castora {

const query::Command* VerifiedQueryCommand(const uint8_t* data, size_t size) {
  if (!IsVerifiedBuffer<query::Command>(data, size)) return nullptr;
  return flatbuffers::GetRoot<query::Command>(data);
}

std::vector<uint8_t> BuildQueryServerRequest(std::string_view pin) {
  flatbuffers::FlatBufferBuilder fbb(kBuilderInitialSize);
  auto head = query::CreateRequestHead(fbb);
  auto body = query::CreateQueryServerRequestData(fbb, fbb.CreateString(pin.data(), pin.size()));
  // FlatBuffers tables cannot be nested while being built, so head and body are finished before
  // the Command that refers to them.
  fbb.Finish(query::CreateCommand(fbb, query::CommandHead_RequestHead, head.Union(),
                                  query::CommandData_QueryServerRequestData, body.Union()));
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

}  // namespace castora
