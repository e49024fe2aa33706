// The capture thread on the Windows desktop under Wine (run as Windows 10): the thread
// says which system it runs on, duplication is tried first and fails, GDI is selected,
// and the frames that arrive in the frame queue show a window of known colour.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/captured_monitor.h"
#include "capture/win/win_display_services.h"
#include "platform/trace.h"
#include "shell/settings_values.h"
#include "tests/support/win/window_thread.h"

namespace castora {
namespace {

constexpr COLORREF kColour = RGB(0x30, 0xA0, 0xE0);
constexpr RECT kWindow{40, 60, 240, 210};

class CaptureLoopOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      traces_ += line;
    });
    InstallWindowsDisplayServices();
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

  std::mutex mutex_;
  std::string traces_;
};

TEST_F(CaptureLoopOnWindows, DuplicationFailsGdiIsSelectedAndTheScreenArrivesInTheFrameQueue) {
  test::WindowThread window([] {
    return test::CreateSolidWindow(kWindow.left, kWindow.top, kWindow.right - kWindow.left,
                                   kWindow.bottom - kWindow.top, kColour);
  });
  ASSERT_NE(window.window(), nullptr);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);

  const ScreenSize size = SD_PreInit_SampleDesktop(30);
  EXPECT_EQ(size.width, width);
  EXPECT_EQ(size.height, height);
  EXPECT_EQ(SD_CapturedRect(), (ScreenRect{0, 0, width, height}));
  EXPECT_EQ(SD_CapturedMonitorNow(), (ScreenRect{0, 0, width, height}));

  DataPacketQueue frames(4);
  SD_BindFrameQueue(&frames);
  SD_Start_SampleDesktop();
  // Frames keep coming; one of them (once the window is on the screen) shows it.
  const int cx = (kWindow.left + kWindow.right) / 2, cy = (kWindow.top + kWindow.bottom) / 2;
  bool seen = false;
  int frameCount = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    DataPacket* packet = nullptr;
    frames.BeginRead(&packet);
    ASSERT_NE(packet, nullptr);
    ++frameCount;
    ASSERT_EQ(packet->param1, width);
    ASSERT_EQ(packet->param2, height);
    ASSERT_EQ(packet->length, static_cast<uint32_t>(width) * height * 4);
    const uint8_t* p = packet->data + (static_cast<size_t>(cy) * width + cx) * 4;
    seen = p[0] == GetBValue(kColour) && p[1] == GetGValue(kColour) && p[2] == GetRValue(kColour);
    frames.EndRead();
  }
  EXPECT_TRUE(seen) << "after " << frameCount << " frames";
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kFallback);
  SD_Stop_SampleDesktop();
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kNone);

  const std::string traces = Traces();
  EXPECT_NE(traces.find("Win8\n"), std::string::npos) << traces;
  // The one output of Wine's display is listed and matches; duplicating it fails.
  EXPECT_NE(traces.find("dxgi 0, 0, " + std::to_string(width) + ", " + std::to_string(height) + "\n"),
            std::string::npos)
      << traces;
  EXPECT_NE(traces.find("GDI\n"), std::string::npos) << traces;
  EXPECT_EQ(traces.find("DXGI\n"), std::string::npos) << traces;
}

}  // namespace
}  // namespace castora
