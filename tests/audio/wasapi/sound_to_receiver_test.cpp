// The Windows build's sound to the Linux receiver emulator on 127.0.0.1: a tone played on
// the default device is captured through the Core Audio endpoint (under Wine from the
// runner's "Monitor of Speakers", standing in for the loopback Wine refuses), encoded by
// the MP3 thread and sent by the session. run_against_emulator.sh checks that the emulator
// decoded the frames.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/audio_capture.h"
#include "audio/mp3_encoder.h"
#include "audio/wasapi/wasapi_endpoint.h"
#include "counting_relay.h"
#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "render_tone.h"
#include "session/av_data_sender.h"
#include "session/data_packet_queue.h"
#include "tests/session/windows/sharing_sender.h"

namespace castora::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kStation = 42;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr auto kEventWait = 10s;
// About 2.6 s of sound; the emulator is to decode at least 80 of the frames.
constexpr int kFramesToSend = 100;
// The monitor sometimes delivers nothing for a while at first.
constexpr auto kSoundWait = 40s;

TEST(WindowsSoundToLinuxEmulator, ToneIsCapturedEncodedAndSent) {
  QueueEventPoster events;
  AVDataSender::Options options;
  AVDataSender sender(events, options);
  ASSERT_TRUE(test::ConnectAndShare(sender, events, kStation, kEventWait));

  test::RenderTone tone(1000.0, 0.5f);
  ASSERT_TRUE(tone.Started());
  AR_SetEndpointFactory([] { return std::make_unique<wasapi::WasapiEndpoint>(L"Monitor of Speakers"); });
  DataPacketQueue pcm(8), encoded(8), mp3(8), nal(4);
  AR_Initialize();
  Pcm2Mp3_Initialize();
  AR_BindPcmQueue(&pcm);
  Pcm2Mp3_BindQueues(&pcm, &encoded);
  Pcm2Mp3_Start();
  AR_Start(true);
  sender.SetAVStreamPointer(&mp3, &nal, kPictureWidth, kPictureHeight);
  {
    test::CountingRelay relay(encoded, mp3);
    const auto deadline = std::chrono::steady_clock::now() + kSoundWait;
    while (relay.Count() < kFramesToSend && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(relay.Count(), kFramesToSend) << "too few MP3 frames from the captured sound";
    AR_Stop();
    Pcm2Mp3_Stop();
    // What was handed over has been taken by the sending step.
    for (int i = 0; i < 500 && mp3.FilledCount() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(mp3.FilledCount(), 0);
  }
  AR_Release();
  Pcm2Mp3_Release();
  AR_SetEndpointFactory({});

  sender.SetUiSharingCommand(SharingCommand::kToggle);
  EXPECT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_STOP, kEventWait));
  sender.SetAVStreamPointer(nullptr, nullptr, 0, 0);
  sender.StopMirror();
  EXPECT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_DISC, kEventWait));
}

}  // namespace
}  // namespace castora::testing
