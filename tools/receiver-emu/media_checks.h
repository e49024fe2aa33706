#pragma once
// What the emulator checks of the received streams: MP3 frames decoded with libmpg123,
// H.264 decoded with the OpenH264 decoder (loaded at run time from the same library
// path the program uses). Each checker is used by one reader thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace castora::emu {

class Mp3Checker {
 public:
  Mp3Checker();
  ~Mp3Checker();
  Mp3Checker(const Mp3Checker&) = delete;
  Mp3Checker& operator=(const Mp3Checker&) = delete;
  bool Ready() const { return handle_ != nullptr; }
  // Feeds one received MP3 frame; returns how many frames decoded completely.
  int Feed(const uint8_t* data, size_t length);
  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }

 private:
  void* handle_ = nullptr;  // mpg123_handle
  int sampleRate_ = 0;
  int channels_ = 0;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

class H264Checker {
 public:
  H264Checker();
  ~H264Checker();
  H264Checker(const H264Checker&) = delete;
  H264Checker& operator=(const H264Checker&) = delete;
  bool Ready() const { return decoder_ != nullptr; }
  const std::string& Error() const { return error_; }
  // Decodes one access unit; true when a picture came out (its size is then known).
  bool Decode(const uint8_t* data, size_t length);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Converts the last decoded picture to RGB (kept as I420 until asked).
  Picture LastPicture() const;

 private:
  void* library_ = nullptr;
  void* decoder_ = nullptr;  // ISVCDecoder*
  void (*destroy_)(void*) = nullptr;
  std::string error_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> y_, u_, v_;
};

bool WritePpm(const std::string& path, const Picture& picture);

}  // namespace castora::emu
