// A mirroring run's sound half on the Windows build against the audio service: the capture
// thread with the Core Audio endpoint, the PCM queue, the MP3 thread. Under Wine the
// runner's private PulseAudio daemon plays a tone into its null sink "Speakers", whose
// "Monitor of Speakers" capture endpoint stands in for the loopback that Wine refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_capture.h"
#include "audio/wasapi/wasapi_endpoint.h"
#include "audio_run.h"
#include "platform/trace.h"
#include "render_tone.h"
#include "shell/process_state.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using test::AudioRun;
using test::PcmChunk;

constexpr const wchar_t* kStandIn = L"Monitor of Speakers";
constexpr const char* kExitTrace = "AudioRec: exit from AR_CoreAudioAPICaptureThreadFunc.\n";
// The monitor sometimes delivers nothing for a while at first: the waits are long.
constexpr auto kSoundWait = 30s;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = kSoundWait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// An MPEG-1 Layer III frame header as the encoder is set up: 128 kbit/s, 44,100 Hz, joint
// stereo, no CRC; the frame is 418 bytes exactly when the padding bit is set.
::testing::AssertionResult IsOurMp3Frame(const std::vector<uint8_t>& frame) {
  if (frame.size() != 417 && frame.size() != 418) return ::testing::AssertionFailure() << "length " << frame.size();
  if (frame[0] != 0xFF || frame[1] != 0xFB) return ::testing::AssertionFailure() << "no MPEG-1 Layer III sync";
  if ((frame[2] & 0xF0) != 0x90) return ::testing::AssertionFailure() << "bitrate index " << (frame[2] >> 4);
  if ((frame[2] & 0x0C) != 0x00) return ::testing::AssertionFailure() << "not 44,100 Hz";
  const bool padded = (frame[2] & 0x02) != 0;
  if (padded != (frame.size() == 418)) return ::testing::AssertionFailure() << "padding bit and length disagree";
  if ((frame[3] >> 6) != 0x1) return ::testing::AssertionFailure() << "not joint stereo";
  return ::testing::AssertionSuccess();
}

class WasapiCaptureRun : public ::testing::Test {
 protected:
  void SetUp() override {
    AR_SetEndpointFactory([] { return std::make_unique<wasapi::WasapiEndpoint>(kStandIn); });
    g_trace.costOfAudio.store(1);
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(traceMutex_);
      traces_.emplace_back(line);
    });
    ASSERT_TRUE(endpoint_.Connect());
    ASSERT_TRUE(endpoint_.DefaultDevice(&default_));
    ASSERT_TRUE(endpoint_.GetVolume(default_, &before_));
  }
  void TearDown() override {
    SetTraceSink({});
    g_trace.costOfAudio.store(0);
    AR_SetEndpointFactory({});
  }

  bool Traced(const std::string& line) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    for (const std::string& t : traces_) {
      if (t == line) return true;
    }
    return false;
  }
  // The default device and its mute state are as they were before the run.
  void ExpectDevicesAsFound() {
    std::string now;
    ASSERT_TRUE(endpoint_.DefaultDevice(&now));
    EXPECT_EQ(now, default_);
    DeviceVolume volume;
    ASSERT_TRUE(endpoint_.GetVolume(default_, &volume));
    EXPECT_EQ(volume.muted, before_.muted);
  }

  wasapi::WasapiEndpoint endpoint_;
  std::string default_;
  DeviceVolume before_;
  std::mutex traceMutex_;
  std::vector<std::string> traces_;
};

TEST_F(WasapiCaptureRun, ToneBecomesWholeMp3FramesInTheMp3Queue) {
  test::RenderTone tone(1000.0, 0.5f);
  ASSERT_TRUE(tone.Started());
  std::vector<std::vector<uint8_t>> frames;
  {
    AudioRun run(AudioRun::Reader::Mp3);
    ASSERT_TRUE(WaitFor([&run] { return run.Mp3FrameCount() >= 40; })) << "no MP3 frames from the captured sound";
    run.Stop();
    const std::vector<uint8_t> stream = run.Mp3Stream();
    // The reader appends whole packets: cut them again by their own headers.
    size_t at = 0;
    while (at + 4 <= stream.size()) {
      const size_t length = (stream[at + 2] & 0x02) ? 418 : 417;
      if (at + length > stream.size()) break;
      frames.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + length));
      at += length;
    }
    EXPECT_EQ(at, stream.size()) << "the MP3 packets are not whole frames";
  }
  ASSERT_GE(frames.size(), 40u);
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_TRUE(IsOurMp3Frame(frames[i])) << "frame " << i;
  EXPECT_TRUE(Traced("AudioRec: AR_CoreAudioAPICaptureThreadFunc\n"));
  EXPECT_TRUE(Traced("GetDefaultAudioEndpoint:" + default_ + "\n"));
  EXPECT_TRUE(Traced("found endpoint audio device : Speakers\n"));
  EXPECT_TRUE(Traced(kExitTrace));
  ExpectDevicesAsFound();
}

TEST_F(WasapiCaptureRun, PcmPacketsCarryTheMixRateStereoFramesAndTheAudioClock) {
  test::RenderTone tone(1000.0, 0.5f);
  ASSERT_TRUE(tone.Started());
  LoopbackFormat format;
  {
    wasapi::WasapiEndpoint probe(kStandIn);
    ASSERT_TRUE(probe.Connect());
    ASSERT_TRUE(probe.OpenLoopback(default_, 5, &format));
  }
  std::vector<PcmChunk> chunks;
  {
    AudioRun run(AudioRun::Reader::Pcm);
    ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 50; })) << "no PCM packets from the captured sound";
    run.Stop();
    chunks = run.Chunks();
  }
  int32_t previous = -1;
  for (const PcmChunk& c : chunks) {
    ASSERT_GT(c.frames, 0);
    ASSERT_EQ(c.stereo.size(), static_cast<size_t>(c.frames) * 2) << "length is frames x one stereo float frame";
    ASSERT_EQ(c.rate, static_cast<int32_t>(format.sampleRate));
    ASSERT_GE(c.timestamp, previous) << "the AudioClock went back";
    previous = c.timestamp;
  }
  EXPECT_LT(chunks.front().timestamp, 30000) << "the clock starts at 0 with the run";
  EXPECT_GT(chunks.back().timestamp, chunks.front().timestamp);
  ExpectDevicesAsFound();
}

// With a null sink named like a virtual device. Wine's audio service reads its device list
// once per process, and a Unix program it starts can be neither waited for nor asked for
// its exit code: the test loads the sink with pactl and runs the capture in a child
// process of its own (this program again, CASTORA_WINE_VIRTUAL_CHILD naming the part),
// which sees the device; children also tell when the sink has come and gone.
constexpr const wchar_t* kChildVariable = L"CASTORA_WINE_VIRTUAL_CHILD";
constexpr const char* kVirtualName = "Wine-Virtual";

std::string ChildPart() {
  wchar_t value[32] = {};
  const DWORD length = GetEnvironmentVariableW(kChildVariable, value, 32);
  return length > 0 && length < 32 ? std::string(value, value + length) : std::string();
}

// Starts a host program by its Z: path with forward slashes (a backslash before a letter
// would reach the program as an escape); Wine passes the arguments on.
void StartHostProgram(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

// Runs this program's child part; its exit code (0: the part's test passed).
int RunChild(const wchar_t* part) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Only the part itself: the other parts' skips would read as this test's own.
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=WasapiVirtualDeviceChild." + part;
  SetEnvironmentVariableW(kChildVariable, part);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildVariable, nullptr);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

bool WaitForChild(const wchar_t* part) {
  return WaitFor([part] { return RunChild(part) == 0; }, 15s);
}

TEST(WasapiCaptureRunWithVirtualDevice, IsAskedToBeTheDefaultAndTheOldDefaultAskedBackWithoutMuting) {
  StartHostProgram(L"Z:/usr/bin/pactl load-module module-null-sink sink_name=wine_virtual "
                   L"sink_properties=device.description=" + std::wstring(L"Wine-Virtual"));
  ASSERT_TRUE(WaitForChild(L"Present")) << "the virtual sink did not appear";
  EXPECT_EQ(RunChild(L"Capture"), 0) << "the capture with a virtual device failed (its output is above)";
  StartHostProgram(L"Z:/bin/sh -c \"pactl unload-module $(pactl list short modules | grep sink_name=wine_virtual | cut -f1)\"");
  EXPECT_TRUE(WaitForChild(L"Absent")) << "the virtual sink is still there";
}

// The child parts; they pass at once when not run as a child.
class WasapiVirtualDeviceChild : public WasapiCaptureRun {};

TEST_F(WasapiVirtualDeviceChild, Present) {
  if (ChildPart() != "Present") GTEST_SKIP() << "a part of another test";
  std::vector<PlaybackDevice> devices;
  ASSERT_TRUE(endpoint_.ListPlaybackDevices(&devices));
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const PlaybackDevice& d) { return d.description == kVirtualName; }));
}

TEST_F(WasapiVirtualDeviceChild, Absent) {
  if (ChildPart() != "Absent") GTEST_SKIP() << "a part of another test";
  std::vector<PlaybackDevice> devices;
  ASSERT_TRUE(endpoint_.ListPlaybackDevices(&devices));
  EXPECT_TRUE(std::none_of(devices.begin(), devices.end(), [](const PlaybackDevice& d) { return d.description == kVirtualName; }));
}

TEST_F(WasapiVirtualDeviceChild, Capture) {
  if (ChildPart() != "Capture") GTEST_SKIP() << "a part of another test";
  test::RenderTone tone(1000.0, 0.5f);
  ASSERT_TRUE(tone.Started());
  {
    AudioRun run(AudioRun::Reader::Pcm);
    const bool sound = WaitFor([&run] { return run.ChunkCount() >= 10; });
    run.Stop();
    EXPECT_TRUE(sound) << "no sound captured while a virtual device exists";
  }
  EXPECT_TRUE(Traced(std::string("found endpoint audio device : ") + kVirtualName + "\n"));
  EXPECT_TRUE(Traced("Set Audio\n"));
  EXPECT_TRUE(Traced("SetDefaultAudioPlaybackDevice\n")) << "the old default was not asked back";
  EXPECT_FALSE(Traced("SetMute failed: " + default_ + "\n")) << "muted although a virtual device took the sound";
  EXPECT_TRUE(Traced(kExitTrace));
  ExpectDevicesAsFound();
}

}  // namespace
}  // namespace castora
