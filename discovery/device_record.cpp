/*
 * Writes and reads text in fixed-size record fields through two helpers, which the record's
 * setters and getters call with each field's size.
 */
#include "discovery/device_record.h"

#include <algorithm>
#include <cstring>

namespace castora {

void SetRecordText(char* field, size_t size, std::string_view text) {
  // With size 0, the size - 1 below would wrap round to a huge length.
  if (size == 0) return;
  // One byte stays free for the zero: 20 characters for a 16-byte field are cut to 15.
  size_t n = std::min(text.size(), size - 1);
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}

std::string RecordText(const char* field, size_t size) {
  const char* end = static_cast<const char*>(std::memchr(field, 0, size));
  // A field without a zero gives all of its size bytes.
  return std::string(field, end ? static_cast<size_t>(end - field) : size);
}

std::string DeviceRecord::IpText() const { return RecordText(ip, kIpSize); }
std::string DeviceRecord::NameText() const { return RecordText(name, kNameSize); }
std::string DeviceRecord::VersionText() const { return RecordText(version, kVersionSize); }
void DeviceRecord::SetIp(std::string_view text) { SetRecordText(ip, kIpSize, text); }
void DeviceRecord::SetName(std::string_view text) { SetRecordText(name, kNameSize, text); }
void DeviceRecord::SetVersion(std::string_view text) { SetRecordText(version, kVersionSize, text); }

}  // namespace castora
