#pragma once
// Encodes the emulator's test pattern with x264 (baseline profile, no delay, headers
// before every key frame), one access unit per picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/receiver-emu/reverse/test_pattern.h"

namespace castora::emu {

class H264TestStream {
 public:
  H264TestStream();
  ~H264TestStream();
  H264TestStream(const H264TestStream&) = delete;
  H264TestStream& operator=(const H264TestStream&) = delete;

  // Opens an encoder for width x height (even) at fps; a key frame every keyInterval.
  bool Open(int width, int height, int fps, int keyInterval = 60);
  void Close();
  // Encodes picture number frame of the pattern; unit receives the access unit
  // (possibly empty when the encoder holds it back).
  bool EncodeNext(std::vector<uint8_t>* unit);
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t FramesEncoded() const { return frame_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int width_ = 0;
  int height_ = 0;
  uint32_t frame_ = 0;
  YuvPicture picture_;
};

}  // namespace castora::emu
