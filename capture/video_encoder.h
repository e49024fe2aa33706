#pragma once
// The encoder seam of the encoder thread: one implementation per encoder kind. The NAL
// units of the picture just encoded are listed in a NAL table; each entry points into
// the encoder's own output (valid until the next encode), so every unit is copied once,
// straight into its packet.
#include <cstdint>
#include <memory>
#include <vector>

namespace castora {

class DataPacketQueue;

struct NalUnit {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The times of the captured frame a picture comes from (the run's video clock in
// milliseconds, capture start and end as times of day in milliseconds); every packet of
// the picture carries them.
struct FrameTimes {
  int32_t timestamp = 0;
  uint32_t captureStartTod = 0;
  uint32_t captureEndTod = 0;
};

// An I420 picture: three planes with their row strides.
struct I420Picture {
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[3] = {0, 0, 0};
  int width = 0;
  int height = 0;
};

class NalTable {
 public:
  NalTable() { entries_.reserve(kTypicalEntries); }
  void Clear() {
    entries_.clear();
    readIndex_ = 0;
  }
  void Add(const uint8_t* data, uint32_t size) { entries_.push_back(NalUnit{data, size}); }
  size_t Count() const { return entries_.size(); }
  const NalUnit& Entry(size_t i) const { return entries_[i]; }
  // Entry 0, with the read index set to 1.
  NalUnit First() {
    readIndex_ = 1;
    return entries_.empty() ? NalUnit{} : entries_[0];
  }
  // The entry at the read index, then the index moves on; size 0 when exhausted.
  NalUnit Next() { return readIndex_ < entries_.size() ? entries_[readIndex_++] : NalUnit{}; }

 private:
  static constexpr size_t kTypicalEntries = 11;
  std::vector<NalUnit> entries_;
  size_t readIndex_ = 0;
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  virtual bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) = 0;
  // At the start of the encoder thread, with the run's NAL queue. An encoder that writes
  // its packets itself (kind 3) binds the queue here; the others give their units back.
  virtual void StartStream(DataPacketQueue* /*nalQueue*/) {}
  // Called before every encode with the force-keyframe flag.
  virtual void ApplyKeyFrameRequest(bool forceIdr) = 0;
  // Called before every encode with the times of the picture's frame. An encoder that
  // writes its packets itself stamps them with these; the encoder thread stamps the
  // units the others give back.
  virtual void NoteFrameTimes(const FrameTimes& /*times*/) {}
  // Encodes the encode-size picture at the top left of the input; returns the first
  // NAL unit, size 0 when there is nothing to send.
  virtual NalUnit Encode(const I420Picture& input) = 0;
  virtual NalUnit NextNal() = 0;
  virtual void Close() = 0;
  // False once the encoder has failed for good (kind 3 after repeated failures of the
  // hardware); the encoder thread then goes on with x264 for the rest of the run.
  virtual bool Usable() const { return true; }
  // True once the encoder can make a picture that shows the previous one again
  // (EncodeRepeat), at next to no cost; a still screen then needs no capture or encoding.
  virtual bool CanRepeat() const { return false; }
  // That picture's NAL units (size 0 when the encoder cannot make one).
  virtual NalUnit EncodeRepeat() { return {}; }
  // The bitrate (bit/s) the pictures from the next one keep to, within what the encoder
  // was opened with; the link's rate once it falls behind. False when not applied.
  virtual bool SetBitrate(int /*bitsPerSecond*/) { return false; }
  // The size in bytes of the last picture's units (0 when unknown).
  virtual uint32_t LastPictureBytes() const { return 0; }
};

// The encoders of kind 0 (x264) and kind 1 (OpenH264).
std::unique_ptr<VideoEncoder> MakeX264Encoder();
std::unique_ptr<VideoEncoder> MakeOpenH264Encoder();
// The hardware encoder of kind 3; null where the system has no such encoder at all.
std::unique_ptr<VideoEncoder> MakeHardwareEncoder();

}  // namespace castora
