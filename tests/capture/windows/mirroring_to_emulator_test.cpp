// A whole mirroring run of the Windows build to the Linux receiver emulator on 127.0.0.1:
// the session connects and shares, the run captures the Wine desktop (duplication fails,
// GDI captures), x264 encodes it, a tone played on the default device is captured through
// the Core Audio endpoint (under Wine from the runner's "Monitor of Speakers", standing in
// for the loopback Wine refuses) and encoded to MP3, and the session sends both.
// run_against_emulator.sh then checks what the emulator decoded, down to the colour of
// the window on the screen in its last picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <thread>

#include "audio/audio_capture.h"
#include "audio/wasapi/wasapi_endpoint.h"
#include "capture/capture_platform.h"
#include "capture/encoder_front_end.h"
#include "capture/mirroring_run.h"
#include "capture/win/win_display_services.h"
#include "counting_relay.h"
#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "render_tone.h"
#include "session/av_data_sender.h"
#include "shell/settings_values.h"
#include "tests/support/win/window_thread.h"
#include "tests/session/windows/sharing_sender.h"

namespace castora::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kStation = 42;
constexpr auto kEventWait = 10s;
constexpr auto kRunWait = 60s;
// The window the emulator's last picture must show (run_against_emulator.sh checks its
// centre for this colour).
constexpr COLORREF kWindowColour = RGB(0x30, 0xA0, 0xE0);
constexpr RECT kWindow{40, 60, 240, 210};
// What the run is to have sent before it stops: about two seconds of each.
constexpr uint64_t kNalPacketsToSend = 40;
constexpr int kMp3FramesToSend = 80;  // about two seconds

TEST(WindowsMirroringToLinuxEmulator, ScreenAndSoundAreCapturedEncodedAndSent) {
  test::WindowThread window([] {
    return test::CreateSolidWindow(kWindow.left, kWindow.top, kWindow.right - kWindow.left,
                                   kWindow.bottom - kWindow.top, kWindowColour);
  });
  ASSERT_NE(window.window(), nullptr);
  test::RenderTone tone(1000.0, 0.5f);
  ASSERT_TRUE(tone.Started());

  InstallWindowsDisplayServices();
  AR_SetEndpointFactory([] { return std::make_unique<wasapi::WasapiEndpoint>(L"Monitor of Speakers"); });
  g_settings.encoderKind = kEncoderX264;
  g_settings.extendedScreenRequest = 0;
  g_settings.drawCursorAtStart = 0;

  QueueEventPoster events;
  AVDataSender::Options options;
  AVDataSender sender(events, options);
  ASSERT_TRUE(test::ConnectAndShare(sender, events, kStation, kEventWait));

  // What the main dialog does once the receiver shares.
  const ScreenSize screen =
      MDS_Initialize_Transmitting(true, sender.FrameRate(), sender.BitRate(), sender.ResolutionCode());
  EXPECT_EQ(screen.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screen.height, GetSystemMetrics(SM_CYSCREEN));
  ASSERT_NE(MDS_NalQueue(), nullptr);
  // The MP3 packets reach the session through a counting stand-in.
  DataPacketQueue mp3ToSender(8);
  sender.SetAVStreamPointer(&mp3ToSender, MDS_NalQueue(), screen.width, screen.height);
  sender.RequestSyncScreenWH(screen.width, screen.height);
  {
    test::CountingRelay relay(*MDS_Mp3Queue(), mp3ToSender);
    // The monitor sometimes delivers nothing for a while at first: give the sound its time.
    const auto deadline = std::chrono::steady_clock::now() + kRunWait;
    while ((E2S_NalPacketsCommitted() < kNalPacketsToSend || relay.Count() < kMp3FramesToSend) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(E2S_NalPacketsCommitted(), kNalPacketsToSend) << "too few H.264 packets from the captured screen";
    EXPECT_GE(relay.Count(), kMp3FramesToSend) << "too few MP3 frames from the captured sound";
    // What was handed over has been taken by the sending step.
    for (int i = 0; i < 500 && mp3ToSender.FilledCount() > 0; ++i) std::this_thread::sleep_for(10ms);

    // The run ends as the main dialog ends it: stop sharing, stop the run, unbind, release.
    sender.SetUiSharingCommand(SharingCommand::kToggle);
    EXPECT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_STOP, kEventWait));
    MDS_Stop_Transmitting();
  }
  sender.SetAVStreamPointer(nullptr, nullptr, 0, 0);
  MDS_Release_Queues();
  sender.StopMirror();
  EXPECT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_DISC, kEventWait));
  AR_SetEndpointFactory({});
  SetCapturePlatform(nullptr);
}

}  // namespace
}  // namespace castora::testing
