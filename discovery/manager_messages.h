#pragma once
// The manager service's messages: building the client's requests and checking a
// received buffer before anything in it is read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "discovery/manager_messages_generated.h"

namespace castora {

constexpr int kManagerLoginType = 1;

// The root of a received buffer once the FlatBuffers verifier accepted it; nullptr for
// anything that is not a well-formed Command of this service.
const manager::Command* VerifiedManagerCommand(const uint8_t* data, size_t size);

// Login: cmd_type 1, empty RequestHead, data_type 1 with user (present even when
// empty), password digest and login type.
std::vector<uint8_t> BuildAuthRequest(int login_type, std::string_view user, std::string_view digest);
// A request with the token in its head and an empty body of the given type
// (RequestOrvaneInfoData, RequestSystemInfoData or RequestPingData).
std::vector<uint8_t> BuildEmptyRequest(std::string_view token, manager::CommandData type);
// cmd_type 1, RequestHead with the token, data_type 5 with the device address.
std::vector<uint8_t> BuildSwitchDeviceStateRequest(std::string_view token, std::string_view ip);

}  // namespace castora
