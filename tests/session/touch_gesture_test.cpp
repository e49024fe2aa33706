// Touch gestures over a recording injector and a test clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/touch_injector.h"

namespace castora {
namespace {

class RecordingInjector : public InputInjector {
 public:
  void MoveAbsolute(int x, int y) override { calls.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  void LeftDown() override { calls.push_back("left down"); }
  void LeftUp() override { calls.push_back("left up"); }
  void RightDown() override { calls.push_back("right down"); }
  void RightUp() override { calls.push_back("right up"); }
  int ScreenWidth() const override { return 1920; }
  int ScreenHeight() const override { return 1080; }
  std::vector<std::string> calls;
};

// A step of a gesture: at time t (ms), a frame with action and position in pixels of
// the 1920 x 1080 screen (converted to 1/8192 units).
struct Step {
  uint32_t t;
  bool contact;
  int px;
  int py;
};

using Calls = std::vector<std::string>;

// Absolute units of a pixel position, through the frame's 1/8192 units as the receiver sends it.
std::string Move(int px, int py) {
  int ux = px * 8192 / 1920, uy = py * 8192 / 1080;
  int x = ux * 1920 / 8192 * 65536 / 1920, y = uy * 1080 / 8192 * 65536 / 1080;
  return "move " + std::to_string(x) + "," + std::to_string(y);
}

Calls RunGesture(const std::vector<Step>& steps, uint32_t start = 10'000'000) {
  RecordingInjector injector;
  uint32_t now = 0;
  TouchInjector touch(injector, [&] { return now; });
  for (const Step& s : steps) {
    now = (start + s.t) % 86'400'000;  // the time of day wraps at midnight
    proto::TouchPoint p{s.contact ? proto::kTouchActionContact : proto::kTouchActionRelease,
                        static_cast<uint16_t>(s.px * 8192 / 1920), static_cast<uint16_t>(s.py * 8192 / 1080)};
    touch.InjectTouch(p);
  }
  return injector.calls;
}

TEST(TouchGestures, Table) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"tap: one click at the release point, nothing at the down frame",
       {{0, true, 500, 400}, {100, false, 505, 402}},
       {Move(505, 402), "left down", "left up"}},
      {"second tap 300 ms later and 30 px away snaps onto the first",
       {{0, true, 500, 400}, {50, false, 500, 400}, {300, true, 530, 400}, {350, false, 530, 400}},
       {Move(500, 400), "left down", "left up", Move(500, 400), "left down", "left up"}},
      {"taps 1.2 s apart click where they were made",
       {{0, true, 500, 400}, {50, false, 500, 400}, {1250, true, 530, 400}, {1300, false, 530, 400}},
       {Move(500, 400), "left down", "left up", Move(530, 400), "left down", "left up"}},
      {"a move of 60 px within 600 ms drags from the down point",
       {{0, true, 500, 400}, {200, true, 560, 400}, {300, true, 600, 420}, {900, true, 610, 420}, {950, false, 620, 430}},
       {Move(500, 400), "left down", Move(560, 400), Move(600, 420), Move(610, 420), Move(620, 430), "left up"}},
      {"held still: one right click at the first frame after 600 ms, the release sends nothing",
       {{0, true, 500, 400}, {100, true, 500, 400}, {200, true, 500, 400}, {300, true, 500, 400},
        {400, true, 500, 400}, {500, true, 500, 400}, {600, true, 500, 400}, {700, true, 500, 400},
        {800, true, 500, 400}, {900, false, 500, 400}},
       {Move(500, 400), "right down", "right up"}},
      {"a move of 40 px is no drag: a click at the release point",
       {{0, true, 500, 400}, {200, true, 540, 400}, {300, false, 540, 400}},
       {Move(540, 400), "left down", "left up"}},
      {"a drag never becomes a long press",
       {{0, true, 500, 400}, {100, true, 600, 400}, {800, true, 610, 400}, {900, false, 610, 400}},
       {Move(500, 400), "left down", Move(600, 400), Move(610, 400), Move(610, 400), "left up"}},
      {"a release without a contact is a tap",
       {{0, false, 100, 100}},
       {Move(100, 100), "left down", "left up"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunGesture(c.steps), c.expected) << c.name;
}

TEST(TouchGestures, HoldAcrossMidnightIsNotALongPress) {
  // Down 100 ms before midnight, still down 200 ms later: 300 ms held, no right click.
  Calls calls = RunGesture({{0, true, 500, 400}, {300, true, 500, 400}, {350, false, 500, 400}}, 86'400'000 - 100);
  EXPECT_EQ(calls, (Calls{Move(500, 400), "left down", "left up"}));
}

}  // namespace
}  // namespace castora
