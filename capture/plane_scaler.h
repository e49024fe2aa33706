#pragma once
// Scales one plane of 16-bit samples (see scaled_rows.h) down to an 8-bit plane, fed one
// source row at a time. The source rows live in a ring of the last rows one output row
// needs; as soon as an output row's rows are all there it is written: the rows are
// blended down into one row of the source width, which is then scaled across. The ring
// and the weights are set up once per run; rows cost no allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/scale_filter.h"

namespace castora {

class PlaneScaler {
 public:
  bool Prepare(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, bool vector);
  // Starts a picture written into `plane` (target size, `stride` bytes per row).
  void Begin(uint8_t* plane, int stride);
  // Where the next source row goes (sourceWidth samples); then RowFilled.
  int16_t* RowToFill() { return RingRow(rowsFilled_); }
  void RowFilled();
  // Rows written so far in this picture.
  int RowsDone() const { return nextOutput_; }

 private:
  int16_t* RingRow(int sourceRow) { return &ring_[static_cast<size_t>(sourceRow % ringRows_) * rowStride_]; }
  void WriteReadyRows();

  ScaleFilter across_;
  ScaleFilter down_;
  bool vector_ = false;
  int ringRows_ = 0;
  size_t rowStride_ = 0;
  std::vector<int16_t> ring_;
  std::vector<int16_t> blended_;      // one output row before the across step
  std::vector<const int16_t*> taps_;  // the rows of one down step
  uint8_t* plane_ = nullptr;
  int stride_ = 0;
  int rowsFilled_ = 0;
  int nextOutput_ = 0;
};

}  // namespace castora
