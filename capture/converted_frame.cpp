/*
 * Lays a converted picture out in a frame packet and reads it back. The capture side fills a
 * packet through ConvertInto; the encoder side checks it with HoldsConvertedFrame and then takes
 * its planes. Both go by the same byte count, so layout and length have to change together.
 */
#include "capture/converted_frame.h"

namespace castora {
namespace {

int ChromaSize(int size) { return (size + 1) / 2; }

}  // namespace

// For 5 x 3 this is 15 + 2 * 3 * 2 = 27 bytes, as odd sizes round up in the chroma planes.
uint32_t ConvertedFrameBytes(int width, int height) {
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) +
         2u * static_cast<uint32_t>(ChromaSize(width)) * static_cast<uint32_t>(ChromaSize(height));
}

bool HoldsConvertedFrame(const DataPacket& packet, int width, int height) {
  return packet.data && width > 0 && height > 0 && packet.param1 == width && packet.param2 == height &&
         packet.length == ConvertedFrameBytes(width, height);
}

// Copies nothing and checks nothing: the planes point into the packet and last only as long as its
// data.
I420Picture ConvertedFramePicture(const DataPacket& packet) {
  I420Picture picture;
  picture.width = packet.param1;
  picture.height = packet.param2;
  const size_t lumaBytes = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  const size_t chromaBytes = static_cast<size_t>(ChromaSize(picture.width)) * ChromaSize(picture.height);
  picture.planes[0] = packet.data;
  picture.planes[1] = packet.data + lumaBytes;
  picture.planes[2] = packet.data + lumaBytes + chromaBytes;
  picture.strides[0] = picture.width;
  picture.strides[1] = picture.strides[2] = ChromaSize(picture.width);
  return picture;
}

bool CaptureSideConversion::Prepare(int sourceWidth, int sourceHeight, int encodeWidth, int encodeHeight,
                                    ScaledConversion choice) {
  encodeWidth_ = encodeWidth;
  encodeHeight_ = encodeHeight;
  converter_.SetScaledConversion(choice);
  if (!converter_.Prepare(sourceWidth, sourceHeight, encodeWidth, encodeHeight) || converter_.UsesLibswscale()) {
    converter_.Release();
    return false;
  }
  return true;
}

bool CaptureSideConversion::ConvertInto(const uint8_t* bgra, DataPacket& packet) {
  if (!packet.Reserve(ConvertedFrameBytes(encodeWidth_, encodeHeight_))) return false;
  // Set before ConvertedFramePicture, which works out the planes from these two.
  packet.param1 = encodeWidth_;
  packet.param2 = encodeHeight_;
  packet.length = ConvertedFrameBytes(encodeWidth_, encodeHeight_);
  I420Picture picture = ConvertedFramePicture(packet);
  return converter_.Convert(bgra, picture);
}

}  // namespace castora
