// The receiver's touch channel read by the session: frames that stall, break off or
// announce a length outside a frame.
#include <atomic>

#include "session/touch_frame.h"
#include "tests/session/session_fixture.h"
#include "tests/support/trace_capture.h"

namespace castora::testing {
namespace {

using namespace proto;

class CountingInjector : public InputInjector {
 public:
  void MoveTo(int, int) override { ++calls; }
  void LeftDown() override { ++calls; }
  void LeftUp() override { ++calls; }
  void RightDown() override { ++calls; }
  void RightUp() override { ++calls; }
  std::atomic<int> calls{0};
};

class WholeScreen : public CapturedScreen {
 public:
  ScreenArea CapturedArea() override { return {0, 0, 1920, 1080}; }
};

std::vector<uint8_t> Tap(uint16_t x, uint16_t y) {
  TouchFrameBytes down = BuildTouchFrame(0, kTouchActionContact, x, y);
  TouchFrameBytes up = BuildTouchFrame(0, kTouchActionRelease, x, y);
  std::vector<uint8_t> bytes(down.begin(), down.end());
  bytes.insert(bytes.end(), up.begin(), up.end());
  return bytes;
}

struct TouchBreakCase {
  BrokenSend send;
  bool channelClosed;  // the reader closes the touch channel
  bool injected;       // the tap in the bytes reaches the injector
};

constexpr char kChannelClosed[] = "touch frame broken, touch channel closed\n";

class TouchReader : public SessionFixture {
 protected:
  void SetUp() override {
    capturedScreen = &screen_;
    injector = &injector_;
  }
  WholeScreen screen_;
  CountingInjector injector_;
};

// A frame whose length lies outside a touch frame leaves the reader at an unknown place:
// read on, the rest of that frame would be taken as frames and injected (here a tap the
// receiver never made). The touch channel is closed instead and the session goes on. A
// frame that breaks off because the receiver hung up closes it too; one that only
// stalls arrives whole.
TEST_F(TouchReader, AFrameThatBreaksOffClosesTheTouchChannelAStalledOneArrivesWhole) {
  const std::vector<uint8_t> tap = Tap(4096, 4096);
  const auto cut = tap.begin() + 8;
  std::vector<uint8_t> longFrame(tap.begin(), tap.begin() + kTouchPrefixSize);
  const uint32_t announced = kTouchPrefixSize + static_cast<uint32_t>(tap.size()) + 40;  // above 64
  PutU32LE(&longFrame[4], announced);
  longFrame.insert(longFrame.end(), tap.begin(), tap.end());
  longFrame.resize(announced, 0);
  const std::vector<TouchBreakCase> cases = {
      {{"stall mid-frame", {tap.begin(), cut}, Break::kStallThenRest, {cut, tap.end()}}, false, true},
      {{"length above a frame", longFrame, Break::kNone, {}}, true, false},
      {{"hang-up mid-frame", {tap.begin(), cut}, Break::kHangUp, {}}, true, false},
  };
  for (const TouchBreakCase& c : cases) {
    SCOPED_TRACE(c.send.name);
    castora::test::TraceCapture trace;
    injector_.calls.store(0);
    StartEmulator();
    Connect(PasswordMode::kPin6, "", /*heartbeatTimeout=*/0);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
    ASSERT_TRUE(castora::test::Eventually([&] { return emulator->GetStats().touchConnected; }));
    Send(&emu::ReceiverEmulator::WriteTouchChannel, c.send);
    if (c.injected) {
      EXPECT_TRUE(castora::test::Eventually([&] { return injector_.calls.load() > 0; }));
    }
    if (c.channelClosed) {
      EXPECT_TRUE(trace.WaitFor(kChannelClosed)) << "the reader went on in the broken stream";
      EXPECT_EQ(injector_.calls.load(), 0);
    } else {
      EXPECT_FALSE(trace.Has(kChannelClosed));
    }
    if (c.send.action != Break::kHangUp) {
      // The session goes on: an unknown request still gets its refusal.
      size_t mark = emulator->Received().size();
      emulator->SendRequest(200);
      EXPECT_TRUE(emulator->WaitForPacket(
          [](const CommandPacket& p) { return KindOf(p) == kKindResponse && AnsweredCodeOf(p) == 200; }, 5s, mark));
    }
    EndSessionAndEmulator();
  }
}

}  // namespace
}  // namespace castora::testing
