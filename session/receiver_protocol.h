#pragma once
// The receiver's wire protocol: channels, command-packet kinds, groups and codes,
// receiver statuses and the sizes of every framed unit. Everything that crosses a
// receiver connection is named here; the codec files build and read the units.
#include <cstddef>
#include <cstdint>

namespace castora::proto {

// Channels, all TCP, connected by the sender in the order control, audio, video, touch.
constexpr uint16_t kTouchPort = 11101;
constexpr uint16_t kControlPort = 11102;
constexpr uint16_t kAudioPort = 11103;
constexpr uint16_t kVideoPort = 11104;
constexpr uint16_t kReverseTouchPort = 11110;

// Command packet layout (16 bytes, scrambled as a whole).
constexpr size_t kCommandPacketSize = 16;
constexpr size_t kPayloadSize = 12;  // bytes 4..15
constexpr size_t kByteStation = 0;
constexpr size_t kByteGroup = 1;
constexpr size_t kByteKind = 2;
constexpr size_t kByteCode = 3;     // request/command code; result in a response
constexpr size_t kByteResult = 3;
constexpr size_t kBytePayload = 4;
// Response bytes 4..6: the answered request's station, the responder group, its code.
constexpr size_t kByteAnsweredStation = 4;
constexpr size_t kByteResponderGroup = 5;
constexpr size_t kByteAnsweredCode = 6;
constexpr size_t kByteResponseData = 8;  // first code-specific byte of most responses

enum Kind : uint8_t { kKindRequest = 1, kKindResponse = 2, kKindCommand = 3, kKindUnknown = 4 };

enum Group : uint8_t { kGroup3 = 3, kGroup4 = 4 };
constexpr uint8_t kResponseGroup = 4;  // byte 1 and byte 5 of the sender's responses

enum Result : uint8_t { kResultRefused = 0, kResultDone = 1 };

// Requests the sender issues (kind 1).
enum RequestCode : uint8_t {
  HEARTBEAT = 0,
  REQUEST_SEND = 1,
  REQUEST_STOP = 2,
  GET_DEV_STATUS = 9,
  ANNOUNCE_12 = 12,
  SYNC_SCREEN_WH = 13,
  GET_VERSION = 14,
  SET_NAME = 15,
  SET_NAME_MORE = 16,
  ANNOUNCE_17 = 17,
  ANNOUNCE_20 = 20,
  QUERY_PASSWORD = 25,
  CHECK_PASSWORD = 26,
  ANNOUNCE_27 = 27,
  CURSOR_ENABLE = 33,
  CURSOR_POSITION = 34,
  SET_PASSWORD = 35,
  SET_MAC = 36,
  GET_HOST_INFO = 39,
  ANNOUNCE_40 = 40,
  ANNOUNCE_41 = 41,
  REV_MIRROR_REQUEST = 130,
  MIRROR_ENDED_131 = 131,
  MIRROR_ENDED_135 = 135,
};

// Requests the receiver issues (kind 1) besides HEARTBEAT, REQUEST_SEND, REQUEST_STOP.
enum ReceiverRequestCode : uint8_t {
  REQUEST_SEND_ALT = 8,
  KEY_FRAME = 24,
  UPDATE_FRAMERATE = 38,
};

// Commands the receiver issues (kind 3).
enum CommandCode : uint8_t {
  CMD_REQUEST_SEND = 1,
  INVALIDATE_AUTH = 28,
  SET_DEVICE_STATUS = 128,
  COMMAND_SET_KEY_STATUS = 129,
  REV_MIRROR_START = 136,
};

// SET_DEVICE_STATUS byte 5.
constexpr size_t kByteDeviceStatus = 5;
constexpr uint8_t SHARING_STATUS_CONNECT_OK = 6;
constexpr uint8_t SHARING_STATUS_SHARING = 7;

// Announcement payloads.
constexpr uint8_t kAnnounce12Byte4 = 1;
constexpr uint8_t kAnnounce20Byte4 = 1;
constexpr uint8_t kAnnounce20Byte5 = 3;

// REQUEST_SEND response: byte 8 frame rate, byte 9 resolution code.
constexpr size_t kByteSendFrameRate = 8;
constexpr size_t kByteSendResolution = 9;

// GET_DEV_STATUS: request byte 4 query (1 with group 3, 0 with group 4);
// response bytes 8 echo, 9 type, 10 receiver status, 11 shown station, 12 force.
constexpr uint8_t kDevStatusQueryAfterRefusal = 1;
constexpr uint8_t kDevStatusQueryAfterStop = 0;
constexpr size_t kByteDevStatusEcho = 8;
constexpr size_t kByteDevStatusType = 9;
constexpr size_t kByteDevStatusReceiver = 10;
constexpr size_t kByteDevStatusShownStation = 11;
constexpr size_t kByteDevStatusForce = 12;
enum ReceiverStatus : uint8_t {
  kReceiverIdle = 0,
  kReceiverShowingSender = 1,
  kReceiverLocked = 2,
  kReceiverNeedsAuthentication = 3,
};

// GET_HOST_INFO response: bytes 8 host type, 9 frame rate, 10 resolution code.
constexpr size_t kByteHostType = 8;
constexpr size_t kByteHostFrameRate = 9;
constexpr size_t kByteHostResolution = 10;
constexpr uint8_t kHostTypeUnknown = 255;
constexpr uint8_t kHostTypeNoChange = 0;
constexpr uint8_t kHostTypeLowPowerA = 4;
constexpr uint8_t kHostTypeLowPowerB = 11;

// QUERY_PASSWORD response byte 8.
constexpr size_t kBytePasswordNeeded = 8;

// GET_VERSION response: bytes 8..15.
constexpr size_t kVersionTextBytes = 8;

// UPDATE_FRAMERATE request: byte 4 frame rate, byte 5 resolution code.
constexpr size_t kByteUpdateFrameRate = 4;
constexpr size_t kByteUpdateResolution = 5;

// SYNC_SCREEN_WH: bytes 4-5 width, 6-7 height, little-endian.
// CURSOR_POSITION: bytes 6-7 x, 8-9 y, big-endian.
constexpr size_t kByteCursorX = 6;
constexpr size_t kByteCursorY = 8;

// Passwords (CHECK_PASSWORD, SET_PASSWORD): byte 4 length, bytes 5.. characters.
constexpr size_t kPasswordMaxChars = 10;   // the input rule of the password dialog
constexpr size_t kPasswordFieldBytes = 11; // room in the packet after the length byte

// Name pieces (SET_NAME, SET_NAME_MORE): at most 11 bytes of text, NUL-terminated.
constexpr size_t kNamePieceMaxBytes = 11;
// SET_MAC: the MAC text is sent only when it fits in 12 bytes.
constexpr size_t kMacTextMaxBytes = 12;

// Stream parameters.
constexpr uint8_t kInitialFrameRate = 60;
constexpr uint8_t kInitialResolutionCode = 0;
constexpr int kBitRateNormal = 8'000'000;
constexpr int kBitRateLowPower = 5'000'000;
constexpr uint8_t kLowPowerFrameRate = 20;

// Audio frame: length (N + 4, big-endian), timestamp (big-endian), N bytes.
constexpr size_t kAudioHeaderSize = 8;
constexpr uint32_t kAudioLengthExtra = 4;
// Video frame: length (N + 24), 0, four times of day, timestamp (all big-endian), N bytes.
constexpr size_t kVideoHeaderSize = 28;
constexpr uint32_t kVideoLengthExtra = 24;

// Reverse-mirror frame: length L (big-endian), then L bytes of which the first 24 are
// a header the sender skips. Accepted lengths: 24..2,097,152.
constexpr size_t kRevMirrorLengthSize = 4;
constexpr uint32_t kRevMirrorHeaderSize = 24;
constexpr uint32_t kRevMirrorMaxLength = 2'097'152;
constexpr uint32_t kRevMirrorTopBit = 0x8000'0000u;

// Touch frame: 19 bytes, little-endian fields.
constexpr size_t kTouchFrameSize = 19;
constexpr uint32_t kTouchMarker = 0xFF55AA00u;  // bytes 00 AA 55 FF
constexpr size_t kTouchPrefixSize = 13;         // marker, length, time, byte 12
constexpr size_t kTouchFrameKeepMax = 64;       // bytes of a frame the reader keeps
constexpr size_t kTouchByteAction = 13;
constexpr size_t kTouchByteX = 15;
constexpr size_t kTouchByteY = 17;
constexpr uint8_t kTouchFixedByte = 1;          // bytes 12 and 14
constexpr uint8_t kTouchActionContact = 7;      // down or moving
constexpr uint8_t kTouchActionRelease = 4;      // what this program sends for a release
constexpr int kTouchUnits = 8192;               // positions are in 1/8192 of the screen

}  // namespace castora::proto
