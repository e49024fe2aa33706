#pragma once
// A synthetic screen: smooth colour gradients that scroll 4 pixels per frame and a
// white square that moves across them. Deterministic per frame number, so a test can
// render the expected picture itself; cheap enough for the pipeline benchmark.
#include <cstdint>
#include <vector>

namespace castora {

class TestPatternGenerator {
 public:
  TestPatternGenerator(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Writes the picture of the given frame, top-down BGRA without row padding.
  void Render(uint32_t frameNumber, uint8_t* bgra) const;

 private:
  static constexpr int kPeriod = 256;  // the gradients repeat every 256 pixels across
  static constexpr int kSquare = 96;
  int width_;
  int height_;
  std::vector<uint8_t> base_;  // (width + period) x height
};

}  // namespace castora
