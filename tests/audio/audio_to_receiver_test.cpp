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
#include "audio/pulse/own_virtual_device.h"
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

  // A session with the emulator that is mirroring; the emulator records what it
  // receives into the folder when one is given.
  void StartMirroring(const std::string& recordDirectory = "") {
    emu::Options options;
    options.recordDirectory = recordDirectory;
    emulator = std::make_unique<emu::ReceiverEmulator>(options);
    ASSERT_TRUE(emulator->Start());
    Connect(PasswordMode::kPin6);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
    sender->SetUiSharingCommand(SharingCommand::kToggle);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
  }

  // One run of the audio half (capture, MP3, the session's sending) until the receiver
  // has decoded `frames` more MP3 frames, or 10 s without. The frames decoded meanwhile.
  uint64_t SendSound(uint64_t frames) {
    DataPacketQueue pcm(8), mp3(8), nal(4);
    const uint64_t before = emulator->GetStats().audioFrames;
    AR_Initialize();
    Pcm2Mp3_Initialize();
    AR_BindPcmQueue(&pcm);
    Pcm2Mp3_BindQueues(&pcm, &mp3);
    Pcm2Mp3_Start();
    AR_Start(true);
    sender->SetAVStreamPointer(&mp3, &nal, 320, 240);
    test::WaitFor([&] { return emulator->GetStats().audioFrames >= before + frames; }, 10000);
    AR_Stop();
    Pcm2Mp3_Stop();
    sender->SetAVStreamPointer(nullptr, nullptr);
    AR_Release();
    Pcm2Mp3_Release();
    return emulator->GetStats().audioFrames - before;
  }
};

TEST_F(AudioToReceiver, ToneOnThePcIsDecodedByTheReceiver) {
  const std::string record = Tmp() + "/audio-to-receiver-record";
  mkdir(record.c_str(), 0700);
  StartMirroring(record);

  test::PrivatePulseDaemon daemon(Tmp() + "/audio-to-receiver-server");
  ASSERT_TRUE(daemon.Running());
  test::ServerOverride server(daemon.Server());
  test::TonePlayer tone;
  ASSERT_TRUE(tone.Started());
  SendSound(80);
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

// A Castora killed while it mirrored with sound leaves its own device behind as the
// default. The next Castora's session removes it and sends sound, every time.
TEST_F(AudioToReceiver, SessionAfterACastoraKilledWhileCapturingSendsSound) {
  constexpr int kRounds = 4;
  StartMirroring();
  test::PrivatePulseDaemon daemon(Tmp() + "/audio-after-kill-server");
  ASSERT_TRUE(daemon.Running());
  test::ServerOverride server(daemon.Server());
  test::TonePlayer tone;
  ASSERT_TRUE(tone.Started());
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      test::KillableProgram killed(CAPTURE_UNTIL_KILLED);
      ASSERT_GT(killed.Pid(), 0);
      const std::string itsDevice = OwnVirtualDeviceName(killed.Pid());
      ASSERT_TRUE(test::WaitFor([&] { return test::DefaultSink(daemon.Server()) == itsDevice; }));
      killed.Kill();
    }
    EXPECT_GE(SendSound(40), 40u) << "the session after the kill sent no sound";
    EXPECT_FALSE(test::OwnVirtualSinkExists(daemon.Server()));
    EXPECT_EQ(test::DefaultSink(daemon.Server()), "speakers");
  }
  EXPECT_EQ(emulator->GetStats().framingErrors, 0u);
}

}  // namespace
}  // namespace castora::testing
