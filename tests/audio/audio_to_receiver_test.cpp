// The audio half of a mirroring run end to end: a tone played on the PC is captured,
// encoded, sent by the session and decoded by the receiver emulator. It uses a sound
// server of its own, so it only needs the receiver's ports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "audio/audio_capture.h"
#include "audio/mp3_encoder.h"
#include "audio_signal.h"
#include "pulse_tools.h"
#include "tests/session/session_fixture.h"

namespace castora::testing {
namespace {

class AudioToReceiver : public SessionFixture {
 protected:
  std::string Tmp() const {
    const char* tmp = std::getenv("CASTORA_TEST_TMP");
    return std::string(tmp ? tmp : "/tmp");
  }
};

TEST_F(AudioToReceiver, ToneOnThePcIsDecodedByTheReceiver) {
  const std::string record = Tmp() + "/audio-to-receiver-record";
  mkdir(record.c_str(), 0700);
  emu::Options options;
  options.recordDirectory = record;
  emulator = std::make_unique<emu::ReceiverEmulator>(options);
  ASSERT_TRUE(emulator->Start());
  Connect(0);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  sender->SetUiSharingCommand(kCommandToggle);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_SHAR));

  test::PrivatePulseDaemon daemon(Tmp() + "/audio-to-receiver-server");
  ASSERT_TRUE(daemon.Running());
  test::ServerOverride server(daemon.Server());
  test::TonePlayer tone;
  ASSERT_TRUE(tone.Started());
  DataPacketQueue pcm(8), mp3(8), nal(4);
  AR_Initialize();
  Pcm2Mp3_Initialize();
  AR_BindPcmQueue(&pcm);
  Pcm2Mp3_BindQueues(&pcm, &mp3);
  Pcm2Mp3_Start();
  AR_Start(true);
  sender->SetAVStreamPointer(&mp3, &nal, 320, 240);
  for (int i = 0; i < 500 && emulator->GetStats().audioFrames < 80; ++i) std::this_thread::sleep_for(20ms);
  AR_Stop();
  Pcm2Mp3_Stop();
  sender->SetAVStreamPointer(nullptr, nullptr);
  AR_Release();
  Pcm2Mp3_Release();
  const emu::Stats stats = emulator->GetStats();
  sender->StopMirror();
  emulator->Stop();

  EXPECT_GE(stats.audioFrames, 80u);
  EXPECT_EQ(stats.framingErrors, 0u);
  std::ifstream file(record + "/received.mp3", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const test::DecodedAudio decoded = test::DecodeMp3(bytes);
  ASSERT_EQ(decoded.rate, 44100u);
  ASSERT_GT(decoded.samples.size(), 44100u);
  EXPECT_EQ(test::DominantFrequency(test::Channel(decoded.samples, 2, 0), 44100), 1000.0);
  EXPECT_FALSE(test::OwnVirtualSinkExists(daemon.Server()));
  EXPECT_EQ(test::DefaultSink(daemon.Server()), "speakers");
}

}  // namespace
}  // namespace castora::testing
