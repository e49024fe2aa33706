#pragma once
// The 16-byte command packet: scrambling with the shared key, building requests and
// responses, and the few typed reads of received packets.
#include <array>
#include <cstdint>
#include <string_view>

#include "session/receiver_protocol.h"

namespace castora::proto {

using CommandPacket = std::array<uint8_t, kCommandPacketSize>;
using Payload = std::array<uint8_t, kPayloadSize>;

// The key the receiver expects; both peers must use these 13 ASCII bytes.
inline constexpr std::string_view kScrambleKey = "QuarvoLinkKey";
static_assert(kScrambleKey.size() == 13);

// XOR of byte i with key byte (i mod 13); applying it twice restores the packet.
void Scramble(CommandPacket& packet);

// Plain (unscrambled) packets; callers scramble before sending.
CommandPacket BuildRequest(uint8_t station, uint8_t group, uint8_t code, const Payload& payload);
CommandPacket BuildCommand(uint8_t station, uint8_t code, const Payload& payload);
// The response to a received request or command (plain).
CommandPacket BuildResponse(uint8_t station, uint8_t result, const CommandPacket& received);
// A response as the receiver writes it: group 4, the answered station and code, and
// code-specific bytes from byte 8 on.
CommandPacket BuildReceiverResponse(uint8_t station, uint8_t result, uint8_t answeredStation,
                                    uint8_t answeredCode, const Payload& payload);

inline uint8_t KindOf(const CommandPacket& p) { return p[kByteKind]; }
inline uint8_t CodeOf(const CommandPacket& p) { return p[kByteCode]; }
inline uint8_t AnsweredCodeOf(const CommandPacket& p) { return p[kByteAnsweredCode]; }

// Payload helpers (payload index 0 is packet byte 4).
Payload EmptyPayload();
Payload PayloadOf(const CommandPacket& p);
void PutU16LE(uint8_t* at, uint16_t v);
void PutU16BE(uint8_t* at, uint16_t v);
void PutU32BE(uint8_t* at, uint32_t v);
void PutU32LE(uint8_t* at, uint32_t v);
uint16_t GetU16LE(const uint8_t* at);
uint16_t GetU16BE(const uint8_t* at);
uint32_t GetU32BE(const uint8_t* at);
uint32_t GetU32LE(const uint8_t* at);

// Typed payloads of the sender's requests.
Payload SyncScreenPayload(uint16_t width, uint16_t height);
Payload CursorPositionPayload(uint16_t x, uint16_t y);
// Length byte then at most 11 characters (no terminator when they fill the field).
Payload PasswordPayload(std::string_view password);
// The password carried by a CHECK_PASSWORD / SET_PASSWORD packet, length bounded.
std::string_view PasswordOf(const CommandPacket& p);

// The text of bytes 8..15 of a GET_VERSION response (NUL-terminated when shorter).
std::string_view VersionTextOf(const CommandPacket& p);

// Human-readable name of a code in its kind, for traces and the emulator's records.
const char* CodeName(uint8_t kind, uint8_t code);

}  // namespace castora::proto
