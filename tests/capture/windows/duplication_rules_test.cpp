// The rules of the duplication back end, through a scripted duplication (Wine has
// none): the image turned the way the user sees the output, the last image again after
// a time-out, a removed device or a lost access that ends the back end so the capture
// loop sets up again, and the loop's return to duplication once the secure desktop lets
// it duplicate again.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/win/dxgi_backend.h"
#include "platform/trace.h"
#include "scripted_duplication.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

using test::AcquireStep;
using test::DuplicationScript;
using test::ScriptedImage;
using test::SolidImage;

// A native image whose every pixel tells where it is: x in the low byte, y above it.
ScriptedImage CoordinateImage(int width, int height) {
  ScriptedImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(0xFF000000u | static_cast<uint32_t>(y) << 8 | x);
  return image;
}

uint32_t PixelAt(const DataPacket& packet, int x, int y) {
  uint32_t value = 0;
  std::memcpy(&value, packet.data + (static_cast<size_t>(y) * packet.param1 + x) * 4, 4);
  return value;
}

AcquireStep Frame(ScriptedImage image) {
  AcquireStep step;
  step.image = std::move(image);
  step.info.AccumulatedFrames = 1;
  step.info.LastPresentTime.QuadPart = 1;
  return step;
}
AcquireStep Answer(HRESULT result, HRESULT reduplicate = S_OK) {
  AcquireStep step;
  step.result = result;
  step.reduplicate = reduplicate;
  return step;
}

struct Backend {
  explicit Backend(ScreenRect rect, DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY,
                   bool drawCursor = false)
      : script(std::make_shared<DuplicationScript>()) {
    script->SetOutput(RECT{rect.left, rect.top, rect.right, rect.bottom}, rotation);
    CaptureContext context;
    context.rect = rect;
    context.drawCursor = drawCursor;
    backend = std::make_unique<DxgiBackend>(context, test::ScriptedDuplications(script)());
  }
  std::shared_ptr<DuplicationScript> script;
  std::unique_ptr<DxgiBackend> backend;
};

// The desktop shows the native image turned clockwise by the output's rotation; the
// frames must hold what the desktop shows, at the monitor's size.
TEST(DuplicationRotation, FramesShowTheDesktopTheWayTheUserSeesIt) {
  constexpr int kNativeWidth = 6, kNativeHeight = 4;
  struct Case {
    const char* name;
    DXGI_MODE_ROTATION rotation;
    bool turned;  // desktop width and height swapped against the native image
    // The native pixel shown at desktop pixel (x, y).
    int (*nativeX)(int x, int y);
    int (*nativeY)(int x, int y);
  };
  const Case cases[] = {
      {"identity", DXGI_MODE_ROTATION_IDENTITY, false, [](int x, int) { return x; }, [](int, int y) { return y; }},
      {"unspecified", DXGI_MODE_ROTATION_UNSPECIFIED, false, [](int x, int) { return x; },
       [](int, int y) { return y; }},
      {"90 (portrait)", DXGI_MODE_ROTATION_ROTATE90, true, [](int, int y) { return y; },
       [](int x, int) { return kNativeHeight - 1 - x; }},
      {"180", DXGI_MODE_ROTATION_ROTATE180, false, [](int x, int) { return kNativeWidth - 1 - x; },
       [](int, int y) { return kNativeHeight - 1 - y; }},
      {"270 (portrait, flipped)", DXGI_MODE_ROTATION_ROTATE270, true,
       [](int, int y) { return kNativeWidth - 1 - y; }, [](int x, int) { return x; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = c.turned ? kNativeHeight : kNativeWidth;
    const int height = c.turned ? kNativeWidth : kNativeHeight;
    Backend b(ScreenRect{0, 0, width, height}, c.rotation);
    b.script->ScriptAcquires({Frame(CoordinateImage(kNativeWidth, kNativeHeight))});
    ASSERT_TRUE(b.backend->Initialize());
    DataPacket packet;
    // The image, and after a time-out the same image again.
    for (int tick = 0; tick < 2; ++tick) {
      ASSERT_EQ(b.backend->Capture(packet), kCaptureFrame);
      ASSERT_EQ(packet.param1, width);
      ASSERT_EQ(packet.param2, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint32_t expected = 0xFF000000u | static_cast<uint32_t>(c.nativeY(x, y)) << 8 | c.nativeX(x, y);
          ASSERT_EQ(PixelAt(packet, x, y), expected) << "at " << x << "," << y << " tick " << tick;
        }
    }
  }
}

// An output whose desktop size matches neither the native image nor its turned form
// (a mode change since the monitor list was read) is not sent at a wrong size.
TEST(DuplicationRotation, AnImageThatFitsNoOrientationEndsTheBackEnd) {
  Backend b(ScreenRect{0, 0, 8, 8});
  b.script->ScriptAcquires({Frame(CoordinateImage(6, 4))});
  ASSERT_TRUE(b.backend->Initialize());
  DataPacket packet;
  EXPECT_EQ(b.backend->Capture(packet), kCaptureFailed);
}

TEST(DuplicationTicks, TimeOutsSendTheLastImageAndNothingIsSentBeforeTheFirst) {
  Backend b(ScreenRect{0, 0, 4, 2});
  b.script->ScriptAcquires({Answer(DXGI_ERROR_WAIT_TIMEOUT), Frame(SolidImage(4, 2, 0xFF112233)),
                            Answer(DXGI_ERROR_WAIT_TIMEOUT), Frame(SolidImage(4, 2, 0xFF445566)),
                            Answer(DXGI_ERROR_WAIT_TIMEOUT), Answer(DXGI_ERROR_WAIT_TIMEOUT)});
  ASSERT_TRUE(b.backend->Initialize());
  DataPacket packet;
  // Nothing acquired yet: this tick is skipped, the back end kept.
  EXPECT_EQ(b.backend->Capture(packet), kCaptureSkip);
  const uint32_t expected[] = {0xFF112233, 0xFF112233, 0xFF445566, 0xFF445566, 0xFF445566};
  for (uint32_t colour : expected) {
    ASSERT_EQ(b.backend->Capture(packet), kCaptureFrame);
    EXPECT_EQ(PixelAt(packet, 3, 1), colour);
  }
  // The frame information of the last acquired image stays reachable.
  EXPECT_EQ(b.backend->LastFrameInfo().AccumulatedFrames, 1u);
  EXPECT_EQ(b.script->Counts().framesHeld, 0);  // every acquired image was let go
  EXPECT_EQ(b.script->Counts().opened, 1);
}

// The duplication's count of accumulated frames tells a still screen: no image, or one
// that gathers no desktop update and moves no pointer drawn into the frame, leaves the
// screen as delivered; an updated image is the next capture's, without another acquire.
TEST(DuplicationTicks, TheAccumulatedFramesCountTellsAStillScreen) {
  AcquireStep pointerMoved;
  pointerMoved.image = SolidImage(4, 2, 0xFF112233);  // the desktop as it was
  pointerMoved.info.LastMouseUpdateTime.QuadPart = 2;
  pointerMoved.info.PointerPosition.Visible = TRUE;
  pointerMoved.info.PointerPosition.Position = POINT{1, 1};
  for (bool drawCursor : {false, true}) {
    SCOPED_TRACE(drawCursor ? "pointer drawn" : "pointer not drawn");
    Backend b(ScreenRect{0, 0, 4, 2}, DXGI_MODE_ROTATION_IDENTITY, drawCursor);
    b.script->ScriptAcquires({Frame(SolidImage(4, 2, 0xFF112233)), Answer(DXGI_ERROR_WAIT_TIMEOUT), pointerMoved,
                              Frame(SolidImage(4, 2, 0xFF445566))});
    ASSERT_TRUE(b.backend->Initialize());
    EXPECT_FALSE(b.backend->ScreenUnchanged()) << "nothing delivered yet";
    DataPacket packet;
    ASSERT_EQ(b.backend->Capture(packet), kCaptureFrame);
    EXPECT_TRUE(b.backend->ScreenUnchanged()) << "no new image";
    EXPECT_EQ(b.backend->ScreenUnchanged(), !drawCursor) << "only the pointer moved";
    if (drawCursor) {
      ASSERT_EQ(b.backend->Capture(packet), kCaptureFrame);
    }
    const int acquires = b.script->Counts().acquires;
    EXPECT_FALSE(b.backend->ScreenUnchanged()) << "a desktop update";
    EXPECT_FALSE(b.backend->ScreenUnchanged()) << "the update waits for its capture";
    EXPECT_EQ(b.script->Counts().acquires, acquires + 1);
    ASSERT_EQ(b.backend->Capture(packet), kCaptureFrame);
    EXPECT_EQ(PixelAt(packet, 3, 1), 0xFF445566u);
    EXPECT_EQ(b.script->Counts().acquires, acquires + 1) << "the capture took the image the look acquired";
    EXPECT_EQ(b.backend->LastFrameInfo().AccumulatedFrames, 1u);
    EXPECT_EQ(b.script->Counts().framesHeld, 0);
  }
}

// A removed or reset device (driver update, GPU reset, a switch between GPUs) and a
// refused re-duplication end the back end, so the loop sets up again; a re-duplication
// that works keeps it.
TEST(DuplicationTicks, ALostDeviceOrARefusedDuplicationEndsTheBackEnd) {
  struct Case {
    const char* name;
    AcquireStep step;
    int result;
    int reduplications;
  };
  AcquireStep removedAtRead = Frame(SolidImage(4, 2, 0xFF010203));
  removedAtRead.read = DXGI_ERROR_DEVICE_REMOVED;
  const Case cases[] = {
      {"device removed", Answer(DXGI_ERROR_DEVICE_REMOVED), kCaptureFailed, 0},
      {"device reset", Answer(DXGI_ERROR_DEVICE_RESET), kCaptureFailed, 0},
      {"device removed while the image is read", removedAtRead, kCaptureFailed, 0},
      {"access lost, duplicated again", Answer(DXGI_ERROR_ACCESS_LOST, S_OK), kCaptureSkip, 1},
      {"access lost, the secure desktop refuses", Answer(DXGI_ERROR_ACCESS_LOST, E_ACCESSDENIED), kCaptureFailed, 1},
      {"access lost, the device went too", Answer(DXGI_ERROR_ACCESS_LOST, DXGI_ERROR_DEVICE_REMOVED), kCaptureFailed,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Backend b(ScreenRect{0, 0, 4, 2});
    b.script->ScriptAcquires({Frame(SolidImage(4, 2, 0xFF0A0B0C)), c.step, Frame(SolidImage(4, 2, 0xFF0D0E0F))});
    ASSERT_TRUE(b.backend->Initialize());
    DataPacket packet;
    ASSERT_EQ(b.backend->Capture(packet), kCaptureFrame);
    EXPECT_EQ(b.backend->Capture(packet), c.result);
    EXPECT_EQ(b.script->Counts().reduplicated, c.reduplications);
    EXPECT_EQ(b.script->Counts().framesHeld, 0);
    if (c.result == kCaptureSkip) {
      ASSERT_EQ(b.backend->Capture(packet), kCaptureFrame);  // the new duplication's image
      EXPECT_EQ(PixelAt(packet, 0, 0), 0xFF0D0E0Fu);
    }
  }
}

// The capture thread over the Windows platform with the scripted duplication.
class DuplicationLoop : public ::testing::Test {
 protected:
  static constexpr uint32_t kBefore = 0xFF2040A0, kAfter = 0xFFA04020;

  void SetUp() override {
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      traces_ += line;
    });
    width_ = GetSystemMetrics(SM_CXSCREEN);
    height_ = GetSystemMetrics(SM_CYSCREEN);
    script_->SetOutput(RECT{0, 0, width_, height_}, DXGI_MODE_ROTATION_IDENTITY);
    SetCapturePlatform(MakeWindowsCapturePlatform(test::ScriptedDuplications(script_)));
    SD_Initialize();
    g_settings.extendedScreenRequest = 0;
    g_settings.drawCursorAtStart = 0;
  }
  void TearDown() override {
    SD_Stop_SampleDesktop();
    SD_BindFrameQueue(nullptr);
    SD_ReleaseRun();
    SetCapturePlatform(nullptr);
    SetTraceSink({});
  }
  std::string Traces() {
    std::lock_guard<std::mutex> lock(mutex_);
    return traces_;
  }
  void Start() {
    SD_PreInit_SampleDesktop(30);
    SD_BindFrameQueue(&frames_);
    SD_Start_SampleDesktop();
  }
  // Reads frames until one shows the colour (true) or the deadline passes; counts the
  // frames of other colours seen before it. Polls the queue's fill so that a loop that
  // sends nothing more ends in a failure, not a hang.
  bool AwaitColour(uint32_t colour, int* others = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (frames_.FilledCount() == 0) {  // a loop that stopped sending must not block the test
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      DataPacket* packet = nullptr;
      frames_.BeginRead(&packet);
      if (!packet) return false;
      const uint32_t seen = PixelAt(*packet, width_ / 2, height_ / 2);
      frames_.EndRead();
      if (seen == colour) return true;
      if (others) ++*others;
    }
    return false;
  }
  std::vector<AcquireStep> Frames(uint32_t colour, int count) {
    std::vector<AcquireStep> steps;
    for (int i = 0; i < count; ++i) steps.push_back(Frame(SolidImage(width_, height_, colour)));
    return steps;
  }

  std::shared_ptr<DuplicationScript> script_ = std::make_shared<DuplicationScript>();
  DataPacketQueue frames_{4};
  int width_ = 0, height_ = 0;
  std::mutex mutex_;
  std::string traces_;
};

TEST_F(DuplicationLoop, ARemovedDeviceIsLetGoAndDuplicationIsSetUpAgain) {
  std::vector<AcquireStep> steps = Frames(kBefore, 2);
  steps.push_back(Answer(DXGI_ERROR_DEVICE_REMOVED));
  for (AcquireStep& s : Frames(kAfter, 200)) steps.push_back(std::move(s));
  script_->ScriptAcquires(std::move(steps));
  Start();
  ASSERT_TRUE(AwaitColour(kBefore));
  ASSERT_TRUE(AwaitColour(kAfter)) << Traces();
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kFast);
  const test::DuplicationCounts counts = script_->Counts();
  EXPECT_EQ(counts.opened, 2);
  EXPECT_GE(counts.closed, 1);
}

// The secure desktop (a consent prompt, the lock screen) takes the duplication away and
// refuses a new one for a while: GDI captures meanwhile, and duplication takes over
// again once it is allowed.
TEST_F(DuplicationLoop, TheSecureDesktopFallsBackToGdiOnlyWhileDuplicationIsRefused) {
  std::vector<AcquireStep> steps = Frames(kBefore, 2);
  steps.push_back(Answer(DXGI_ERROR_ACCESS_LOST, E_ACCESSDENIED));
  for (AcquireStep& s : Frames(kAfter, 200)) steps.push_back(std::move(s));
  script_->ScriptAcquires(std::move(steps));
  script_->ScriptOpens({S_OK, E_ACCESSDENIED, E_ACCESSDENIED});
  Start();
  ASSERT_TRUE(AwaitColour(kBefore));
  int gdiFrames = 0;
  ASSERT_TRUE(AwaitColour(kAfter, &gdiFrames)) << Traces();
  EXPECT_GT(gdiFrames, 0);  // Wine's screen, through GDI, while duplication was refused
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kFast);
  const test::DuplicationCounts counts = script_->Counts();
  EXPECT_EQ(counts.refused, 2);
  EXPECT_EQ(counts.opened, 2);
  const std::string traces = Traces();
  const size_t gdi = traces.find("GDI\n");
  ASSERT_NE(gdi, std::string::npos) << traces;
  EXPECT_NE(traces.find("DXGI\n", gdi), std::string::npos) << traces;
}

}  // namespace
}  // namespace castora
