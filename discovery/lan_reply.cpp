#include "discovery/lan_reply.h"

#include <algorithm>

namespace castora {
namespace {

// The reply as the zero-filled 1024-byte receive buffer holds it: positions outside the
// buffer or past the received bytes read as zero.
class ReplyBytes {
 public:
  ReplyBytes(const uint8_t* data, long received)
      : data_(data),
        size_(received <= 0 || data == nullptr
                  ? 0
                  : std::min<int64_t>(received, static_cast<int64_t>(kLanReplyBufferSize))) {}

  uint8_t At(int64_t pos) const { return pos >= 0 && pos < size_ ? data_[pos] : 0; }

  uint32_t LittleEndian32(int64_t pos) const {
    return uint32_t{At(pos)} | (uint32_t{At(pos + 1)} << 8) | (uint32_t{At(pos + 2)} << 16) |
           (uint32_t{At(pos + 3)} << 24);
  }

  // Copies at most size - 1 bytes starting at pos into a zero-filled field.
  void CopyText(int64_t pos, uint32_t length, char* field, size_t size) const {
    std::fill(field, field + size, '\0');
    size_t n = std::min<size_t>(length, size - 1);
    for (size_t i = 0; i < n; ++i) field[i] = static_cast<char>(At(pos + static_cast<int64_t>(i)));
  }

 private:
  const uint8_t* data_;
  int64_t size_;
};

}  // namespace

std::array<uint8_t, kLanProbeSize> LanProbe() {
  std::array<uint8_t, kLanProbeSize> probe{};
  probe[0] = kLanProbeMarker;
  return probe;
}

DeviceRecord ParseLanReply(const uint8_t* data, long received, std::string_view source_ip) {
  ReplyBytes reply(data, received);
  DeviceRecord record;
  record.SetIp(source_ip);
  // Every position is computed in 64 bits: n is -128..127 and the lengths are below
  // 2^32, so nothing wraps.
  int64_t n = static_cast<int8_t>(reply.At(kReplyOffsetPos));
  record.status = reply.At(n + kReplyStatusAfterN);
  int64_t name_length_pos = n + kReplyNameLengthAfterN;
  uint32_t name_length = reply.LittleEndian32(name_length_pos);
  int64_t name_pos = name_length_pos + kReplyLengthFieldSize;
  reply.CopyText(name_pos, name_length, record.name, DeviceRecord::kNameSize);
  int64_t version_length_pos = name_pos + name_length;
  uint32_t version_length = reply.LittleEndian32(version_length_pos);
  reply.CopyText(version_length_pos + kReplyLengthFieldSize, version_length, record.version,
                 DeviceRecord::kVersionSize);
  return record;
}

}  // namespace castora
