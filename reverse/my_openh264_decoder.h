#pragma once
// The reverse-mirror decoder: the OpenH264 shared library, loaded at run time, decoding
// each unit of the receiver's stream without reordering delay.
#include <cstdint>

class ISVCDecoder;

namespace castora {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  int yStride = 0;
  int uvStride = 0;  // the U stride, used for V as well
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
};

class MyOpenH264Decoder {
 public:
  MyOpenH264Decoder() = default;
  virtual ~MyOpenH264Decoder();
  MyOpenH264Decoder(const MyOpenH264Decoder&) = delete;
  MyOpenH264Decoder& operator=(const MyOpenH264Decoder&) = delete;

  // Loads the library and creates and initialises a decoder. False (and no decoder)
  // when the library, its functions, the decoder or its initialisation fail.
  bool Open();
  // Decodes one unit. True with a picture when the unit completed one; false when it
  // did not or could not be decoded (traced). The planes stay valid until the next call.
  bool Decode(const uint8_t* data, uint32_t length, DecodedPicture* picture);
  // Uninitialises and destroys the decoder; the library stays loaded.
  void Close();
  bool HasDecoder() const { return decoder_ != nullptr; }

 private:
  using CreateFn = long (*)(ISVCDecoder**);
  using DestroyFn = void (*)(ISVCDecoder*);

  void* library_ = nullptr;
  CreateFn create_ = nullptr;
  DestroyFn destroy_ = nullptr;
  ISVCDecoder* decoder_ = nullptr;
  uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace castora
