/*
 * Builds and takes apart the 16-byte command packets as plain bytes. The builders start from a
 * zeroed packet, so whatever they leave unset goes out as 0, then fill in the header fields and,
 * where there is one, the payload from byte 4 on. The typed payload functions prepare that part,
 * and their readers return views into the packet. Scramble comes last before sending, and a
 * received packet must be unscrambled with it before its fields are read. Nothing is kept between
 * calls.
 */
#include "session/command_packet.h"

#include <algorithm>
#include <cstring>

namespace castora::proto {

// Works in place. The 13-byte key wraps inside the 16-byte packet, so bytes 13, 14 and 15 are
// combined with key bytes 0, 1 and 2.
void Scramble(CommandPacket& packet) {
  for (size_t i = 0; i < packet.size(); ++i)
    packet[i] = static_cast<uint8_t>(packet[i] ^ static_cast<uint8_t>(kScrambleKey[i % kScrambleKey.size()]));
}

CommandPacket BuildRequest(uint8_t station, uint8_t group, uint8_t code, const Payload& payload) {
  CommandPacket p{};
  p[kByteStation] = station;
  p[kByteGroup] = group;
  p[kByteKind] = kKindRequest;
  p[kByteCode] = code;
  std::copy(payload.begin(), payload.end(), p.begin() + kBytePayload);
  return p;
}

CommandPacket BuildCommand(uint8_t station, uint8_t code, const Payload& payload) {
  CommandPacket p{};
  p[kByteStation] = station;
  p[kByteGroup] = kGroup4;
  p[kByteKind] = kKindCommand;
  p[kByteCode] = code;
  std::copy(payload.begin(), payload.end(), p.begin() + kBytePayload);
  return p;
}

// Expects the received packet already unscrambled: its station and code are echoed so that the
// peer can tell which of its packets is answered.
CommandPacket BuildResponse(uint8_t station, uint8_t result, const CommandPacket& received) {
  CommandPacket p{};
  p[kByteStation] = station;
  p[kByteGroup] = kResponseGroup;
  p[kByteKind] = kKindResponse;
  p[kByteResult] = result;
  p[kByteAnsweredStation] = received[kByteStation];
  p[kByteResponderGroup] = kResponseGroup;
  p[kByteAnsweredCode] = received[kByteCode];
  return p;
}

CommandPacket BuildReceiverResponse(uint8_t station, uint8_t result, uint8_t answeredStation,
                                    uint8_t answeredCode, const Payload& payload) {
  CommandPacket p{};
  // Copied first so that the fixed fields below win wherever they share bytes with the payload.
  std::copy(payload.begin(), payload.end(), p.begin() + kBytePayload);
  p[kByteStation] = station;
  p[kByteGroup] = kResponseGroup;
  p[kByteKind] = kKindResponse;
  p[kByteResult] = result;
  p[kByteAnsweredStation] = answeredStation;
  p[kByteResponderGroup] = kResponseGroup;
  p[kByteAnsweredCode] = answeredCode;
  return p;
}

Payload EmptyPayload() { return Payload{}; }

Payload PayloadOf(const CommandPacket& p) {
  Payload out{};
  std::copy(p.begin() + kBytePayload, p.end(), out.begin());
  return out;
}

void PutU16LE(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void PutU16BE(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}
void PutU32BE(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}
void PutU32LE(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}
uint16_t GetU16LE(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint16_t GetU16BE(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }
// The bytes are widened before shifting, because a value of 0x80 or more promoted to int would run
// into the sign bit when moved up by 24.
uint32_t GetU32BE(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}
uint32_t GetU32LE(const uint8_t* at) {
  return (uint32_t{at[3]} << 24) | (uint32_t{at[2]} << 16) | (uint32_t{at[1]} << 8) | at[0];
}

// Low byte first, unlike the cursor payload: a width of 1920 (0x0780) is stored as 0x80, 0x07.
Payload SyncScreenPayload(uint16_t width, uint16_t height) {
  Payload p{};
  PutU16LE(&p[0], width);   // packet bytes 4-5
  PutU16LE(&p[2], height);  // packet bytes 6-7
  return p;
}

// The cursor offsets count from the start of the packet, so kBytePayload is subtracted to index
// the payload. High byte first: x = 300 (0x012C) is stored as 0x01, 0x2C.
Payload CursorPositionPayload(uint16_t x, uint16_t y) {
  Payload p{};
  PutU16BE(&p[kByteCursorX - kBytePayload], x);
  PutU16BE(&p[kByteCursorY - kBytePayload], y);
  return p;
}

Payload PasswordPayload(std::string_view password) {
  Payload p{};
  // A longer password is cut without notice: 14 characters give a length byte of 11 and the first
  // 11 characters.
  size_t n = std::min(password.size(), kPasswordFieldBytes);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(&p[1], password.data(), n);
  return p;
}

std::string_view PasswordOf(const CommandPacket& p) {
  // The length byte comes from the peer, so it is capped: a stated 200 yields 11 characters
  // instead of a read past the packet. The view points into p and must not outlive it.
  size_t n = std::min<size_t>(p[kBytePayload], kPasswordFieldBytes);
  return std::string_view(reinterpret_cast<const char*>(&p[kBytePayload + 1]), n);
}

std::string_view VersionTextOf(const CommandPacket& p) {
  const char* text = reinterpret_cast<const char*>(&p[kByteResponseData]);
  // The count also stops at the field's end, since a text that fills all 8 bytes has no
  // terminator. This view too depends on p staying alive.
  size_t n = 0;
  while (n < kVersionTextBytes && text[n] != '\0') ++n;
  return std::string_view(text, n);
}

// Commands have their own table; requests, responses and any other kind share the second one.
// Unlisted codes get a fallback name, so the result is never null.
const char* CodeName(uint8_t kind, uint8_t code) {
  if (kind == kKindCommand) {
    switch (code) {
      case CMD_REQUEST_SEND: return "CMD_REQUEST_SEND";
      case INVALIDATE_AUTH: return "INVALIDATE_AUTH";
      case SET_DEVICE_STATUS: return "SET_DEVICE_STATUS";
      case COMMAND_SET_KEY_STATUS: return "COMMAND_SET_KEY_STATUS";
      case REV_MIRROR_START: return "REV_MIRROR_START";
      default: return "COMMAND";
    }
  }
  switch (code) {
    case HEARTBEAT: return "HEARTBEAT";
    case REQUEST_SEND: return "REQUEST_SEND";
    case REQUEST_STOP: return "REQUEST_STOP";
    case REQUEST_SEND_ALT: return "REQUEST_SEND_8";
    case GET_DEV_STATUS: return "GET_DEV_STATUS";
    case ANNOUNCE_12: return "CODE_12";
    case SYNC_SCREEN_WH: return "SYNC_SCREEN_WH";
    case GET_VERSION: return "GET_VERSION";
    case SET_NAME: return "SET_NAME";
    case SET_NAME_MORE: return "SET_NAME_MORE";
    case ANNOUNCE_17: return "CODE_17";
    case ANNOUNCE_20: return "CODE_20";
    case KEY_FRAME: return "KEY_FRAME";
    case QUERY_PASSWORD: return "QUERY_PASSWORD";
    case CHECK_PASSWORD: return "CHECK_PASSWORD";
    case ANNOUNCE_27: return "CODE_27";
    case CURSOR_ENABLE: return "CURSOR_ENABLE";
    case CURSOR_POSITION: return "CURSOR_POSITION";
    case SET_PASSWORD: return "SET_PASSWORD";
    case SET_MAC: return "SET_MAC";
    case UPDATE_FRAMERATE: return "UPDATE_FRAMERATE";
    case GET_HOST_INFO: return "GET_HOST_INFO";
    case ANNOUNCE_40: return "CODE_40";
    case ANNOUNCE_41: return "CODE_41";
    case REV_MIRROR_REQUEST: return "REV_MIRROR_REQUEST";
    case MIRROR_ENDED_131: return "CODE_131";
    case MIRROR_ENDED_135: return "CODE_135";
    default: return "UNKNOWN";
  }
}

}  // namespace castora::proto
