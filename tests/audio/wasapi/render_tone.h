#pragma once
// Plays a sine on the default playback endpoint through a WASAPI render stream, on a
// thread of its own, until the object goes.
#include <atomic>
#include <thread>

namespace castora::test {

class RenderTone {
 public:
  RenderTone(double frequency, float amplitude);
  ~RenderTone();
  RenderTone(const RenderTone&) = delete;
  RenderTone& operator=(const RenderTone&) = delete;

  // Waits until the stream plays (true) or could not be opened (false).
  bool Started();

 private:
  void Run();

  double frequency_;
  float amplitude_;
  std::atomic<int> state_{0};  // 0 opening, 1 playing, -1 failed
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace castora::test
