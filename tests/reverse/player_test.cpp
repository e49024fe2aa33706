// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// The player thread and the service, with a recording window and presenter in place
// of the Qt ones (the Qt forms are exercised under Xvfb in the Qt tests).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_poster.h"
#include "platform/openh264_library.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "reverse/reverse_mirror_service_impl.h"
#include "reverse/reverse_touch_link.h"
#include "session/data_packet_queue.h"
#include "shell/process_state.h"
#include "stream_fixture.h"
#include "tests/support/eventually.h"
#include "tools/receiver-emu/reverse/rev_touch_recorder.h"

namespace castora {
namespace {

using namespace std::chrono_literals;

// Every call the player makes on the window and the presenter, in order.
class CallLog {
 public:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Returns a copy, so a test can walk the list while the player thread goes on adding to it.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  size_t Count(const std::string& prefix) {
    size_t n = 0;
    // rfind from position 0 matches only at the start of the call. A prefix therefore counts its
    // longer forms too: "init" counts "init 1920x1080", and "upload" would also count
    // "upload-black".
    for (const auto& c : Calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

std::string RectText(const PlayerRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class RecordingWindow : public PlayerWindow {
 public:
  RecordingWindow(PlayerWindowVariant variant, CallLog* log) : variant_(variant), log_(log) {}
  PlayerWindowVariant Variant() const override { return variant_; }
  void SetPlacementHidden(const PlayerRect& r) override { log_->Add("place-hidden " + RectText(r)); }
  void MoveTopMost(const PlayerRect& r) override { log_->Add("move-topmost " + RectText(r)); }
  void ShowInForeground() override { log_->Add("show"); }
  void Hide() override { log_->Add("hide"); }
  void Close() override { log_->Add("close"); }
  bool Exists() const override { return true; }

 private:
  PlayerWindowVariant variant_;
  CallLog* log_;
};

class RecordingDisplay : public PlayerDisplay {
 public:
  explicit RecordingDisplay(CallLog* log) : log_(log) {}
  PresenterResult Init(std::shared_ptr<PlayerWindow>, uint32_t w, uint32_t h) override {
    log_->Add("init " + std::to_string(w) + "x" + std::to_string(h));
    return PresenterResult::kOk;
  }
  // The comma operator logs the call first and then yields kOk as the returned value.
  PresenterResult CreateTexture() override { return log_->Add("texture"), PresenterResult::kOk; }
  void CreateQuad() override { log_->Add("quad"); }
  PresenterResult UploadRGB(const uint8_t* rgb) override { return log_->Add(rgb ? "upload" : "upload-black"), PresenterResult::kOk; }
  PresenterResult Render() override { return log_->Add("render"), PresenterResult::kOk; }
  void ReleaseAll() override { log_->Add("release"); }

 private:
  CallLog* log_;
};

// Hands out windows and displays that write into its own log through a plain pointer, so it has to
// outlive all of them, including a display the player thread still holds.
class RecordingUi : public PlayerUiFactory {
 public:
  std::shared_ptr<PlayerWindow> CreatePlayerWindow(PlayerWindowVariant v, PlayerWindowEvents*) override {
    ++windowsCreated;
    log.Add(v == PlayerWindowVariant::kFullScreen ? "create-fullscreen" : "create-windowed");
    return std::make_shared<RecordingWindow>(v, &log);
  }
  std::unique_ptr<PlayerDisplay> CreateDisplay() override { return std::make_unique<RecordingDisplay>(&log); }
  PlayerSize DesktopSize() override { return {1920, 1080}; }

  CallLog log;
  int windowsCreated = 0;
};

// Runs the real service and player thread against the recording window and display. Event 0 is
// posted when a picture size has been set up, event 1 when the player thread ends; the tests wait
// on these posts rather than guess at timing.
class ReversePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autorevm.ResetToInitial();  // Enable = 1: the full-screen variant
    // The sink is called from the player thread as well as the test's, hence the mutex around the
    // text.
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(traceMutex_);
      trace_ += line;
    });
    service_.SetHost({&dialog_, &ui_, nullptr});
  }
  void TearDown() override {
    // Stopping comes first, because the sink captures this fixture and the player thread may trace
    // until it has ended. Tests that already stopped the service stop it a second time here, so
    // Stop has to accept that.
    service_.Stop();
    SetTraceSink({});
    g_autorevm.ResetToInitial();
  }
  std::string Trace() {
    std::lock_guard<std::mutex> lock(traceMutex_);
    return trace_;
  }
  size_t Events(uintptr_t event) const { return dialog_.CountPosted(WM_EVENT_REVPLAYER, event); }
  // Stops the service from another thread, failing instead of hanging.
  bool StopsWithin(std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, [this] { service_.Stop(); });
    return done.wait_for(limit) == std::future_status::ready;
  }
  bool WaitForCalls(const std::string& prefix, size_t count, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (ui_.log.Count(prefix) < count)
      if (std::chrono::steady_clock::now() > end) return false;
      else std::this_thread::sleep_for(5ms);
    return true;
  }
  // Returns void because ASSERT_TRUE needs it. The queue is fetched anew for each unit, since a
  // stop and restart replaces it.
  void Feed(const std::vector<std::vector<uint8_t>>& units) {
    for (const auto& u : units) ASSERT_TRUE(testing::FeedUnit(service_.Queue(), u));
  }

  // The service keeps pointers to the poster and the UI, so both are declared before it and
  // destroyed after it.
  QueueEventPoster dialog_;
  RecordingUi ui_;
  ReverseMirrorService service_;
  std::mutex traceMutex_;
  std::string trace_;
};

TEST_F(ReversePlayerTest, FirstPictureAndRotationEachPlaceInitialiseShowAndPostOnce) {
  ASSERT_TRUE(service_.Start());
  Feed(testing::EncodePattern(1920, 1080, 4));
  ASSERT_TRUE(dialog_.WaitFor(WM_EVENT_REVPLAYER, 0, 10s));
  Feed(testing::EncodePattern(1080, 1920, 3));
  ASSERT_TRUE(dialog_.WaitFor(WM_EVENT_REVPLAYER, 0, 10s));
  // All 4 + 3 pictures must be uploaded before the stop, which would drop units still queued.
  ASSERT_TRUE(WaitForCalls("upload", 7, 10s));
  ASSERT_TRUE(StopsWithin(10s));
  ASSERT_TRUE(dialog_.WaitFor(WM_EVENT_REVPLAYER, 1, 1s));

  EXPECT_EQ(Events(0), 2u);  // one per picture size, not one per picture
  EXPECT_EQ(Events(1), 1u);
  auto calls = ui_.log.Calls();
  // The window is shown only after the first picture has been rendered, so it does not appear
  // empty.
  const std::vector<std::string> firstSize = {"place-hidden 0,0,1920,1080", "init 1920x1080", "texture",
                                              "quad", "upload", "render", "show"};
  // 1080 x 1920 on this desktop: the band is 1080 * 1080 / 1920 = 607 wide, starts at (1920 - 607)
  // / 2 = 656 and ends at 656 + 607 = 1263. The old presenter is released before the window is
  // placed again.
  const std::vector<std::string> rotated = {"release", "place-hidden 656,0,1263,1080", "init 1080x1920",
                                            "texture", "quad", "upload", "render", "show"};
  auto find = [&](const std::vector<std::string>& seq) {
    // std::search wants the calls next to each other, so an extra call inside the sequence fails
    // the test as well as a missing one.
    return std::search(calls.begin(), calls.end(), seq.begin(), seq.end()) != calls.end();
  };
  EXPECT_TRUE(find(firstSize));
  EXPECT_TRUE(find(rotated));
  // Pictures of a size already set up are only converted, uploaded and drawn.
  EXPECT_EQ(ui_.log.Count("upload"), 7u);
  EXPECT_EQ(ui_.log.Count("init"), 2u);
  // Stop hides the window and the thread releases the presenter as it ends.
  EXPECT_EQ(ui_.log.Count("hide"), 1u);
  // The release has to be last: a call logged after it would mean the player still used the
  // presenter once its thread was ending.
  EXPECT_EQ(calls.back(), "release");

  std::string trace = Trace();
  EXPECT_NE(trace.find("decoder w=1920,h=1080\n\n"), std::string::npos);
  EXPECT_NE(trace.find("Reset\n"), std::string::npos);
  EXPECT_NE(trace.find("decoder w=1080,h=1920\n\n"), std::string::npos);
  EXPECT_NE(trace.find("Video player exit.\n"), std::string::npos);
}

TEST_F(ReversePlayerTest, WindowedVariantIsMovedTopMostToTheCentre) {
  // Set before Start, which creates the window in the variant this flag selects; TearDown puts the
  // flag back.
  g_autorevm.Enable.store(0);
  ASSERT_TRUE(service_.Start());
  Feed(testing::EncodePattern(1920, 1080, 1));
  ASSERT_TRUE(dialog_.WaitFor(WM_EVENT_REVPLAYER, 0, 10s));
  auto calls = ui_.log.Calls();
  EXPECT_EQ(calls.front(), "create-windowed");
  // The rectangle is left, top, right, bottom: 473 + 975 = 1448 and 252 + 576 = 828.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "move-topmost 473,252,1448,828"), calls.end());
}

TEST_F(ReversePlayerTest, StopWhileWaitingOnAnEmptyQueueEndsAndARestartReusesTheWindow) {
  ASSERT_TRUE(service_.Start());
  DataPacketQueue* first = service_.Queue();
  ASSERT_NE(first, nullptr);
  // The player has started and opened its decoder (slow on a busy machine) before it
  // blocks in the empty queue; a stop that came earlier would end it before any read.
  ASSERT_TRUE(castora::test::Eventually([this] { return Trace().find("start of PlayerVideoFun thread\n") != std::string::npos; }));
  // The trace only shows that the thread has begun; the pause gives it time to get from there into
  // the blocking read.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(StopsWithin(10s));
  // The queue goes away with the stop, so a pointer taken before it, such as first, must not be
  // used from here on.
  EXPECT_EQ(service_.Queue(), nullptr);
  EXPECT_FALSE(service_.Running());
  EXPECT_EQ(Events(1), 1u);
  EXPECT_NE(Trace().find("A failed to get data from video queue.\n"), std::string::npos);

  ASSERT_TRUE(service_.Start());
  // Still 1: the stop only hid the window, and the restart took the same one.
  EXPECT_EQ(ui_.windowsCreated, 1);
  EXPECT_TRUE(service_.Running());
  ASSERT_NE(service_.Queue(), nullptr);
  Feed(testing::EncodePattern(640, 360, 2));
  ASSERT_TRUE(dialog_.WaitFor(WM_EVENT_REVPLAYER, 0, 10s));
  // A second start while running changes nothing.
  DataPacketQueue* queue = service_.Queue();
  ASSERT_TRUE(service_.Start());
  // The same queue shows that the second Start did not replace the stream the player is reading.
  EXPECT_EQ(service_.Queue(), queue);
  EXPECT_EQ(ui_.windowsCreated, 1);
}

TEST_F(ReversePlayerTest, WithoutTheOpenH264LibraryPacketsAreDroppedAndStopStillWorks) {
  // The path is shared by the whole process, so it is saved here for the tests that run after this
  // one.
  const std::string saved = OpenH264LibraryPath();
  SetOpenH264LibraryPath("libopenh264-not-installed.so.99");
  ASSERT_TRUE(service_.Start());
  Feed(testing::EncodePattern(640, 360, 6));  // more than the queue holds: all are consumed
  // Put back only after Feed: six units fit only once the player has begun taking them, and it
  // tries to open its decoder before that. It is also ahead of the assertion below, which could
  // leave the test early.
  SetOpenH264LibraryPath(saved);
  ASSERT_TRUE(StopsWithin(10s));
  EXPECT_EQ(Events(0), 0u);
  EXPECT_EQ(Events(1), 1u);
  EXPECT_EQ(ui_.log.Count("init"), 0u);
  EXPECT_NE(Trace().find("LoadLib err="), std::string::npos);
}

TEST_F(ReversePlayerTest, BadDataKeepsTheLastPicture) {
  ASSERT_TRUE(service_.Start());
  auto units = testing::EncodePattern(640, 360, 3);
  Feed({units[0]});
  ASSERT_TRUE(dialog_.WaitFor(WM_EVENT_REVPLAYER, 0, 10s));
  // The largest unit the session passes on, all noise; an empty unit; a single byte.
  std::vector<uint8_t> noise(2'097'128);
  // Multiplies, shifts and keeps the low 8 bits, so the noise is the same on each run: index 0
  // gives 0 and index 1 gives 187.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  // The bad units sit between good ones, so the later pictures show that the decoder goes on after
  // them.
  Feed({noise, std::vector<uint8_t>{0x00}, units[1], units[2]});
  // Let the player take everything before stopping it (a stop drops what is queued).
  auto end = std::chrono::steady_clock::now() + 10s;
  // An empty queue alone is not enough, as the last unit may still be in the decoder; the second
  // upload proves that a picture got through after the noise.
  while ((service_.Queue()->FilledCount() > 0 || ui_.log.Count("upload") < 2) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(StopsWithin(10s));
  EXPECT_EQ(Events(0), 1u);  // no Reset: the picture size never changed
  EXPECT_EQ(ui_.log.Count("init"), 1u);
  EXPECT_NE(Trace().find("Decode, openH264 decoding fails with error"), std::string::npos);
}

TEST_F(ReversePlayerTest, ClosingTheWindowPressesTheConnectButtonAndClearsTheRecord) {
  ASSERT_TRUE(service_.Start());
  // This shared pointer keeps the window alive while the service drops its own record of it, so
  // the address passed below stays valid.
  auto window = service_.Window();
  ASSERT_NE(window, nullptr);
  // Called by hand, since the recording window has no close box that would report its own end.
  service_.OnPlayerWindowDestroyed(window.get());
  EXPECT_EQ(service_.Window(), nullptr);
  ASSERT_TRUE(dialog_.WaitFor(WM_COMMAND_MESSAGE, kConnectButtonId, 1s));
  // The next start makes a new window.
  service_.Stop();
  ASSERT_TRUE(service_.Start());
  EXPECT_EQ(ui_.windowsCreated, 2);
}

TEST_F(ReversePlayerTest, ReverseTouchChannelOpensOnStartCarriesTouchesAndClosesOnStop) {
  emu::RevTouchRecorder recorder;
  // Port 0 lets the system pick a free port; the link below asks the recorder which one it got.
  ASSERT_TRUE(recorder.Start("127.0.0.1", 0));
  TcpReverseTouchLink link("127.0.0.1", recorder.Port());
  service_.SetSession(&link);
  ASSERT_TRUE(service_.Start());
  // The connection is there before any touch or picture is sent, so it is Start that opens the
  // channel.
  ASSERT_TRUE(recorder.WaitForConnections(1, 5s));
  service_.OnPlayerTouch(7, 0, 0, 1046, 633);
  // x = 3000 lies beyond the 1046 wide client area, so it arrives clamped to 8191. Action 7 is a
  // press or drag, 4 the release.
  service_.OnPlayerTouch(7, 3000, 288, 1046, 633);
  service_.OnPlayerTouch(4, 3000, 288, 1046, 633);
  ASSERT_TRUE(recorder.WaitForTouches(3, 5s));
  auto touches = recorder.Touches();
  EXPECT_TRUE(touches[0].wellFormed);
  EXPECT_EQ(touches[0].action, 7);
  EXPECT_EQ(touches[0].x, 0);
  EXPECT_EQ(touches[1].x, 8191);
  EXPECT_EQ(touches[2].action, 4);
  service_.Stop();
  const uint8_t byte = 0;
  EXPECT_FALSE(link.SendReverseTouch(&byte, 1));  // the channel was closed by the stop
  // The link is a local and is gone before TearDown stops the service again, so the service must
  // let go of it here.
  service_.SetSession(nullptr);
}

TEST_F(ReversePlayerTest, AReverseTouchPortThatRefusesIsTracedAndPlayingGoesOn) {
  g_trace.avDataSender.store(1);
  TcpReverseTouchLink link("127.0.0.1", 1);  // nothing listens on port 1
  service_.SetSession(&link);
  ASSERT_TRUE(service_.Start());
  // Read without waiting: the failed connection is traced before Start returns, and Start still
  // reports success.
  EXPECT_NE(Trace().find("create revtouch socket failed\n"), std::string::npos);
  Feed(testing::EncodePattern(320, 240, 1));
  EXPECT_TRUE(dialog_.WaitFor(WM_EVENT_REVPLAYER, 0, 10s));
  service_.OnPlayerTouch(7, 1, 1, 400, 300);  // dropped silently
  // The service is still running, but the link ends with this test body, before TearDown; the
  // pointer is cleared first.
  service_.SetSession(nullptr);
  g_trace.avDataSender.store(0);
}

}  // namespace
}  // namespace castora
