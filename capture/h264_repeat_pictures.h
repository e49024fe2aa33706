#pragma once
// Repeated pictures inside an encoder's H.264 stream: a P picture in which every
// macroblock is skipped shows the previous picture again for a few bytes and no
// encoding work. The encoder's own pictures stay valid around the inserted ones: each
// inserted picture is a reference picture with the next frame number, so every
// picture of the encoder that follows (up to its next IDR picture) gets its frame
// number moved on by the pictures inserted since that IDR.
//
// Works for the streams it can read: CAVLC, frame pictures, picture order derived from
// the frame number (type 2), no weighted prediction, one slice group, no scaling
// matrices. CanRepeat() tells; until the encoder's parameter sets were seen it is false.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace castora {

class H264RepeatPictures {
 public:
  // Passes one NAL unit (Annex B, start code included) of the encoder's output. Returns
  // the unit to send: the same bytes, or rewritten ones (valid until the next call).
  // Parameter sets are read; slices get their frame number moved on.
  const std::vector<uint8_t>* Pass(const uint8_t* unit, size_t size);
  bool CanRepeat() const { return headersUsable_ && sliceSeen_; }
  // One all-skipped P picture (Annex B, start code included) following the last one
  // passed or made; empty when CanRepeat() is false.
  const std::vector<uint8_t>& MakeRepeat();
  // The stream starts again (a new encoder): everything read is forgotten.
  void Reset();

 private:
  bool ReadSps(const std::vector<uint8_t>& rbsp);
  bool ReadPps(const std::vector<uint8_t>& rbsp);
  bool MoveFrameNumber(const uint8_t* unit, size_t headerOffset, size_t size);

  // From the parameter sets.
  bool spsUsable_ = false;
  bool ppsUsable_ = false;
  bool headersUsable_ = false;
  int log2MaxFrameNum_ = 4;
  uint32_t macroblocks_ = 0;
  uint32_t ppsId_ = 0;
  bool redundantPicCount_ = false;
  bool deblockingControl_ = false;
  // The stream's state.
  bool sliceSeen_ = false;
  uint8_t refIdc_ = 2;
  uint32_t lastFrameNum_ = 0;   // of the last reference picture sent
  uint32_t inserted_ = 0;       // repeats since the last IDR picture
  std::vector<uint8_t> out_;
};

}  // namespace castora
