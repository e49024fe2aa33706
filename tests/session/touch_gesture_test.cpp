// Touch gestures over a recording injector, a captured monitor of the test's choosing
// and a test clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/touch_injector.h"

namespace castora {
namespace {

class RecordingInjector : public InputInjector {
 public:
  void MoveTo(int x, int y) override { calls.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  void LeftDown() override { calls.push_back("left down"); }
  void LeftUp() override { calls.push_back("left up"); }
  void RightDown() override { calls.push_back("right down"); }
  void RightUp() override { calls.push_back("right up"); }
  std::vector<std::string> calls;
};

class FixedScreen : public CapturedScreen {
 public:
  explicit FixedScreen(ScreenArea a) : area(a) {}
  ScreenArea CapturedArea() override { return area; }
  ScreenArea area;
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

// The gestures run on a 1920 x 1080 monitor at the desktop's origin; a pixel the
// receiver names comes back as that pixel.
std::string Move(int px, int py) { return "move " + std::to_string(px) + "," + std::to_string(py); }

Calls RunGesture(const std::vector<Step>& steps, uint32_t start = 10'000'000) {
  RecordingInjector injector;
  FixedScreen screen(ScreenArea{0, 0, 1920, 1080});
  uint32_t now = 0;
  TouchInjector touch(injector, screen, [&] { return now; });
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

// One tap at a position in 1/8192 units on the given monitor: where the click lands.
std::string TapAt(const ScreenArea& area, int ux, int uy) {
  RecordingInjector injector;
  FixedScreen screen(area);
  TouchInjector touch(injector, screen, [] { return 10'000'000u; });
  touch.InjectTouch({proto::kTouchActionRelease, static_cast<uint16_t>(ux), static_cast<uint16_t>(uy)});
  return injector.calls.empty() ? "nothing" : injector.calls.front();
}

TEST(TouchPlacement, TouchesLandOnTheCapturedMonitorCentreAndCorners) {
  struct Case {
    const char* name;
    ScreenArea area;
    int ux, uy;
    std::string expected;
  };
  const ScreenArea right{1920, 0, 1366, 768};     // a second monitor right of a 1920-wide one
  const ScreenArea below{-200, 1080, 1280, 1024};  // one below, starting left of the origin
  const std::vector<Case> cases = {
      {"centre of the right monitor", right, 4096, 4096, Move(1920 + 683, 384)},
      {"top-left corner", right, 0, 0, Move(1920, 0)},
      {"top-right corner", right, 8191, 0, Move(1920 + 1365, 0)},
      {"bottom-left corner", right, 0, 8191, Move(1920, 767)},
      {"bottom-right corner", right, 8191, 8191, Move(1920 + 1365, 767)},
      {"beyond the receiver's range stays on the monitor", right, 9000, 65535, Move(1920 + 1365, 767)},
      {"centre of a monitor below", below, 4096, 4096, Move(-200 + 640, 1080 + 512)},
      {"bottom-right of a monitor below", below, 8191, 8191, Move(-200 + 1279, 1080 + 1023)},
      {"no monitor to place it on: nothing", ScreenArea{}, 4096, 4096, "nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(TapAt(c.area, c.ux, c.uy), c.expected) << c.name;
}

TEST(TouchPlacement, EveryPixelTheReceiverNamesIsThePixelClicked) {
  // The receiver names pixel p of a w-pixel-wide picture as p * 8192 / w; rounding at
  // each step brings back p, where truncation lands one pixel short on most of them.
  for (int width : {1366, 1920, 800}) {
    const ScreenArea area{100, 50, width, 600};
    int wrong = 0;
    for (int p = 0; p < width; ++p) {
      const int units = p * 8192 / width;
      if (TapAt(area, units, 0) != Move(100 + p, 50)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "width " << width;
  }
}

TEST(TouchPlacement, TheMonitorIsReadAtEachTouch) {
  // A resolution change while sharing: the next touch is placed on the new size at once.
  RecordingInjector injector;
  FixedScreen screen(ScreenArea{0, 0, 1920, 1080});
  TouchInjector touch(injector, screen, [] { return 10'000'000u; });
  touch.InjectTouch({proto::kTouchActionRelease, 4096, 4096});
  screen.area = ScreenArea{1920, 0, 1280, 720};
  touch.InjectTouch({proto::kTouchActionRelease, 4096, 4096});
  ASSERT_EQ(injector.calls.size(), 6u);
  EXPECT_EQ(injector.calls[0], Move(960, 540));
  EXPECT_EQ(injector.calls[3], Move(1920 + 640, 360));
}

}  // namespace
}  // namespace castora
