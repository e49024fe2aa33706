#pragma once
// A desktop duplication that does what the test scripts (Wine has none): the answers of
// the set-ups, the output's rotation, and one step per acquire — an image, a time-out,
// a lost access or a removed device — with the answer of a re-duplication and of
// reading the image. Everything asked of it is counted; the duplications a factory makes
// share one script, so a capture loop that sets up again goes on with the same script.
// A removed or reset device stays lost (every later acquire says so) until the next Open.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/win/desktop_duplication.h"
#include "capture/win/win_capture_platform.h"

namespace castora::test {

// A BGRA picture in the output's native orientation.
struct ScriptedImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // rows top to bottom
};
ScriptedImage SolidImage(int width, int height, uint32_t bgra);

struct AcquireStep {
  HRESULT result = S_OK;             // AcquireNextFrame's answer
  ScriptedImage image;               // the image on S_OK
  DXGI_OUTDUPL_FRAME_INFO info{};    // frame information on S_OK
  HRESULT reduplicate = S_OK;        // the next Reduplicate's answer
  HRESULT read = S_OK;               // ReadImage's answer at this tick
};

struct DuplicationCounts {
  int opened = 0;       // successful Open calls
  int refused = 0;      // failed Open calls
  int closed = 0;
  int acquires = 0;
  int reduplicated = 0;
  int framesHeld = 0;   // images acquired and not yet released
};

class DuplicationScript {
 public:
  // The answers of the next Open calls; after them, S_OK.
  void ScriptOpens(std::vector<HRESULT> answers);
  void SetOutput(RECT desktop, DXGI_MODE_ROTATION rotation);
  // Steps of the next acquires; after them, time-outs.
  void ScriptAcquires(std::vector<AcquireStep> steps);
  DuplicationCounts Counts() const;

 private:
  friend class ScriptedDuplication;
  mutable std::mutex mutex_;
  std::deque<HRESULT> opens_;
  DXGI_OUTPUT_DESC description_{};
  std::deque<AcquireStep> acquires_;
  DuplicationCounts counts_;
};

// Makes duplications that follow the script.
DuplicationFactory ScriptedDuplications(std::shared_ptr<DuplicationScript> script);

}  // namespace castora::test
