#pragma once
// The 81-byte record of one receiver: status byte, IPv4 address text, name and version
// text, each text field zero-terminated. Shared by the LAN finder, the device list and
// the manager client. Created zero-filled; a value longer than its field is cut so that
// the field keeps its terminating zero.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace castora {

// The status byte of a receiver at the manager service.
enum class ManagedStatus : uint8_t {
  kUnknown = 0,
  kConnected = 1,  // "Connected"
  kSharing = 2,    // "Sharing"
};
constexpr uint8_t StatusByte(ManagedStatus status) { return static_cast<uint8_t>(status); }

#pragma pack(push, 1)
struct DeviceRecord {
  static constexpr size_t kIpSize = 16;
  static constexpr size_t kNameSize = 48;
  static constexpr size_t kVersionSize = 16;

  uint8_t status = 0;           // a ManagedStatus at the manager service
  char ip[kIpSize] = {};        // dotted IPv4 text (ASCII)
  char name[kNameSize] = {};    // UTF-8
  char version[kVersionSize] = {};

  std::string IpText() const;
  std::string NameText() const;
  std::string VersionText() const;
  void SetIp(std::string_view text);
  void SetName(std::string_view text);
  void SetVersion(std::string_view text);
};
#pragma pack(pop)

static_assert(sizeof(DeviceRecord) == 81, "the device record is 81 bytes");

// Copies at most size - 1 bytes of text into field and zero-fills the rest.
void SetRecordText(char* field, size_t size, std::string_view text);
// The zero-terminated text of a field (never reads past the field).
std::string RecordText(const char* field, size_t size);

}  // namespace castora
