#pragma once
// A frame packet converted where it was captured: the encoder's I420 picture at the
// encode size instead of the raw BGRA screen. Planes Y, U and V follow one another
// without padding (strides width and (width + 1) / 2). The parameter words hold the
// picture's width and height as for a raw frame; the length tells the two apart, a
// converted picture being always shorter than a raw one of the same size.
#include <cstdint>

#include "capture/capture_backend.h"
#include "capture/picture_converter.h"
#include "capture/video_encoder.h"
#include "session/data_packet.h"

namespace castora {

uint32_t ConvertedFrameBytes(int width, int height);
// True when the packet holds a converted picture of width x height.
bool HoldsConvertedFrame(const DataPacket& packet, int width, int height);
// The planes of the converted picture inside the packet (param1 x param2).
I420Picture ConvertedFramePicture(const DataPacket& packet);

// The conversion of one run on the capture side: screen size to encode size.
class CaptureSideConversion : public FrameConversion {
 public:
  // False when this run's conversion is one that stays with the encoder thread
  // (libswscale's roads); frames are then delivered raw.
  bool Prepare(int sourceWidth, int sourceHeight, int encodeWidth, int encodeHeight, ScaledConversion choice);
  void Release() { converter_.Release(); }
  bool ConvertInto(const uint8_t* bgra, DataPacket& packet) override;

 private:
  PictureConverter converter_;
  int encodeWidth_ = 0;
  int encodeHeight_ = 0;
};

}  // namespace castora
