/*
 * Scales a plane while its source rows arrive, blending vertically first and then scaling across.
 * After Prepare, each picture starts with Begin, followed by a RowToFill and RowFilled pair per
 * source row; output rows are written inside RowFilled.
 */
#include "capture/plane_scaler.h"

#include "capture/scaled_rows.h"

namespace castora {

bool PlaneScaler::Prepare(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, bool vector) {
  if (!across_.Build(sourceWidth, targetWidth) || !down_.Build(sourceHeight, targetHeight)) return false;
  vector_ = vector;
  // One slot per vertical tap is enough, because an output row is written as soon as its last
  // source row arrives. With 8 taps, row 8 reuses the slot of row 0, which no remaining output
  // needs.
  ringRows_ = down_.Taps();
  rowStride_ = static_cast<size_t>(sourceWidth) + scaled_rows::kRowPadding;
  ring_.assign(rowStride_ * static_cast<size_t>(ringRows_), 0);
  blended_.assign(rowStride_, 0);
  taps_.assign(static_cast<size_t>(ringRows_), nullptr);
  plane_ = nullptr;
  rowsFilled_ = nextOutput_ = 0;
  return true;
}

void PlaneScaler::Begin(uint8_t* plane, int stride) {
  plane_ = plane;
  stride_ = stride;
  rowsFilled_ = nextOutput_ = 0;
}

void PlaneScaler::RowFilled() {
  if (!plane_ || rowsFilled_ >= down_.SourceSize()) return;
  ++rowsFilled_;
  WriteReadyRows();
}

void PlaneScaler::WriteReadyRows() {
  const int taps = down_.Taps();
  const int width = down_.SourceSize() > 0 ? across_.SourceSize() : 0;
  // A loop, since one source row can complete several output rows when the plane is enlarged, or
  // none when it is reduced.
  while (nextOutput_ < down_.TargetSize() && down_.Start(nextOutput_) + taps <= rowsFilled_) {
    const int start = down_.Start(nextOutput_);
    const int16_t* row = RingRow(start);
    if (taps > 1) {  // a single tap has the weight one: the row itself
      for (int k = 0; k < taps; ++k) taps_[static_cast<size_t>(k)] = RingRow(start + k);
      const int16_t* weights = down_.Weights(nextOutput_);
      // The vector step returns how many columns it finished, and the scalar step continues from
      // there.
      const int done = vector_ ? scaled_rows::BlendRowsAvx2(taps_.data(), weights, taps, width, blended_.data()) : 0;
      scaled_rows::BlendRowsFrom(done, taps_.data(), weights, taps, width, blended_.data());
      row = blended_.data();
    }
    uint8_t* out = plane_ + static_cast<long>(nextOutput_) * stride_;
    const int done = vector_ ? scaled_rows::ScaleRowAvx2(row, across_, out) : 0;
    scaled_rows::ScaleRowFrom(done, row, across_, out);
    ++nextOutput_;
  }
}

}  // namespace castora
