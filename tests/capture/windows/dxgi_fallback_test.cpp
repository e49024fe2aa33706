// Desktop duplication under Wine: the device, adapter and output are found, but
// DuplicateOutput is not implemented, so the fast path fails at that step, lets go of
// what it took, and the Windows platform's fallback (GDI) captures instead.
#include <gtest/gtest.h>
#include <windows.h>

#include "capture/win/dxgi_backend.h"
#include "capture/win/monitor_list.h"
#include "capture/win/win_capture_platform.h"
#include "capture/win/windows_version.h"

namespace castora {
namespace {

ScreenRect PrimaryMonitor() {
  return ScreenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

TEST(DesktopDuplicationUnderWine, SetUpFailsAtTheStepThatIsMissingAndCapturesNothing) {
  struct Case {
    const char* name;
    ScreenRect rect;
    DxgiBackend::Step step;
  };
  const ScreenRect primary = PrimaryMonitor();
  const Case cases[] = {
      // The output at the captured rectangle's origin exists; duplicating it does not.
      {"primary monitor", primary, DxgiBackend::Step::kDuplicateOutput},
      // No output starts where the rectangle does.
      {"origin off every output", ScreenRect{5, 0, primary.right, primary.bottom}, DxgiBackend::Step::kOutput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureContext context;
    context.rect = c.rect;
    DxgiBackend backend(context);
    EXPECT_FALSE(backend.Initialize());
    EXPECT_EQ(backend.FailedStep(), c.step);
    if (c.step == DxgiBackend::Step::kDuplicateOutput) {
      EXPECT_EQ(backend.FailedResult(), E_NOTIMPL);
    }
    DataPacket packet;
    EXPECT_EQ(backend.Capture(packet), kCaptureFailed);  // nothing kept from the failed set-up
    // A second attempt (the capture loop retries on every tick) fails the same way.
    EXPECT_FALSE(backend.Initialize());
    EXPECT_EQ(backend.FailedStep(), c.step);
  }
}

TEST(WindowsCapturePlatform, TheFastPathFailsAndTheFallbackCaptures) {
  ASSERT_TRUE(WindowsVersionAtLeast(6, 2)) << "scripts/run-win-tests runs this program as Windows 10";
  std::shared_ptr<CapturePlatform> platform = MakeWindowsCapturePlatform();
  CaptureContext context;
  context.rect = PrimaryMonitor();
  std::unique_ptr<CaptureBackend> fast = platform->CreateFastBackend(context);
  ASSERT_NE(fast, nullptr);
  EXPECT_STREQ(fast->Name(), "DXGI");
  EXPECT_FALSE(fast->Initialize());
  fast->Release();
  std::unique_ptr<CaptureBackend> fallback = platform->CreateFallbackBackend(context);
  ASSERT_NE(fallback, nullptr);
  EXPECT_STREQ(fallback->Name(), "GDI");
  ASSERT_TRUE(fallback->Initialize());
  DataPacket packet;
  ASSERT_EQ(fallback->Capture(packet), kCaptureFrame);
  EXPECT_EQ(packet.param1, context.rect.Width());
  EXPECT_EQ(packet.param2, context.rect.Height());
}

TEST(WindowsCapturePlatform, ScreenListAndDesktopAreWinesOneDisplay) {
  std::shared_ptr<CapturePlatform> platform = MakeWindowsCapturePlatform();
  const std::vector<ScreenRect> monitors = platform->MonitorRects();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0], PrimaryMonitor());
  EXPECT_EQ(platform->DesktopRect(), PrimaryMonitor());
}

TEST(PrimaryFirst, ThePrimaryMonitorLeadsAndTheOthersKeepTheirOrder) {
  const ScreenRect a{-1920, 0, 0, 1080}, b{0, 0, 1920, 1080}, c{1920, 0, 3286, 768};
  struct Case {
    std::vector<MonitorEntry> listed;
    std::vector<ScreenRect> expected;
  };
  const Case cases[] = {
      {{{a, false}, {b, true}, {c, false}}, {b, a, c}},
      {{{b, true}, {c, false}}, {b, c}},
      {{{c, false}, {a, false}}, {c, a}},  // no primary reported: order kept
      {{}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(PrimaryFirst(k.listed), k.expected);
}

}  // namespace
}  // namespace castora
