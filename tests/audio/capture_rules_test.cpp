// The capture's rules against a scripted sound system: which device is switched or muted,
// in which order, what is given back on every path, and how the volume scales the sound.
// The tests that run a table call SetUp and TearDown once per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_capture.h"
#include "audio/audio_process_state.h"
#include "audio_run.h"
#include "fake_audio_endpoint.h"
#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

using test::AudioRun;
using test::FakeAudioEndpoint;
using test::FakeSoundSystem;
using test::PcmChunk;
using Log = std::vector<std::string>;

constexpr const char* kExitTrace = "AudioRec: exit from AR_CoreAudioAPICaptureThreadFunc.\n";

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class CaptureRules : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_shared<FakeSoundSystem>();
    system_->devices = {{"speakers", "Speakers"}};
    system_->defaultDevice = "speakers";
    AR_SetEndpointFactory([system = system_] { return std::make_unique<FakeAudioEndpoint>(system); });
    g_trace.costOfAudio.store(1);
    {
      std::lock_guard<std::mutex> lock(traceMutex_);
      traces_.clear();
    }
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(traceMutex_);
      traces_.emplace_back(line);
    });
  }
  void TearDown() override {
    SetTraceSink({});
    g_trace.costOfAudio.store(0);
    ResetAudioProcessState();  // threads ended, queues unbound, the system's endpoint again
  }

  bool Traced(const std::string& line) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    for (const std::string& t : traces_) {
      if (t == line) return true;
    }
    return false;
  }
  bool Muted(const std::string& id) {
    std::lock_guard<std::mutex> lock(system_->mutex);
    return system_->muted[id];
  }
  std::string Default() {
    std::lock_guard<std::mutex> lock(system_->mutex);
    return system_->defaultDevice;
  }
  // Everything given back, and the thread gone.
  void ExpectRestored(bool mutedBefore, const std::string& defaultBefore = "speakers") {
    EXPECT_EQ(Muted("speakers"), mutedBefore);
    EXPECT_EQ(Default(), defaultBefore);
    std::lock_guard<std::mutex> lock(system_->mutex);
    EXPECT_FALSE(system_->watching);
    EXPECT_FALSE(system_->loopbackOpen);
    EXPECT_TRUE(std::none_of(system_->muted.begin(), system_->muted.end(),
                             [&](const auto& m) { return m.first != "speakers" && m.second; }));
  }

  std::shared_ptr<FakeSoundSystem> system_;
  std::mutex traceMutex_;
  std::vector<std::string> traces_;
};

TEST_F(CaptureRules, WithoutAVirtualDeviceTheDefaultIsMutedWhileCapturedAndGetsItsStateBack) {
  for (const bool mutedBefore : {false, true}) {
    SCOPED_TRACE(mutedBefore ? "muted before" : "not muted before");
    SetUp();
    system_->muted["speakers"] = mutedBefore;
    {
      AudioRun run(AudioRun::Reader::Pcm);
      ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 5; }));
      EXPECT_TRUE(Muted("speakers")) << "the speakers play while captured";
    }
    const std::string restore = mutedBefore ? "SetMute speakers on" : "SetMute speakers off";
    EXPECT_EQ(system_->Log(), (Log{"Connect", "CreateVirtualDevice like speakers", "GetVolume speakers",
                                   "GetVolume speakers", "WatchVolume speakers on", "OpenLoopback speakers",
                                   "SetMute speakers on", "CloseLoopback", "WatchVolume speakers off", restore}));
    ExpectRestored(mutedBefore);
    TearDown();
  }
}

TEST_F(CaptureRules, FirstVirtualDeviceBecomesTheDefaultAndTheOldOneReturnsEvenWhenTheSwitchIsRefused) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "switch refused (no policy object)" : "switch made");
    SetUp();
    system_->devices = {{"speakers", "Speakers"},
                        {"lower", "Room virtual out"},  // lower case: not a virtual device
                        {"first", "Test Virtual A"},
                        {"second", "Quarvo B"}};
    system_->setDefaultFails = refused;
    {
      AudioRun run(AudioRun::Reader::Pcm);
      ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 5; }));
      EXPECT_EQ(Default(), refused ? "speakers" : "first");
    }
    EXPECT_EQ(system_->Log(), (Log{"Connect", "GetVolume first", "WatchVolume first on", "OpenLoopback first",
                                   "SetDefaultDevice first", "CloseLoopback", "WatchVolume first off",
                                   "SetDefaultDevice speakers"}));
    EXPECT_TRUE(Traced("Set Audio\n"));
    EXPECT_TRUE(Traced("SetDefaultAudioPlaybackDevice\n"));
    ExpectRestored(false);
    TearDown();
  }
}

// A refusal at one step: the capture does what it can and leaves everything as it found it.
struct Failure {
  const char* name;
  void (*script)(FakeSoundSystem&);
  bool endsByItself;  // the thread ends without a stop
  bool captures;      // packets arrive first
};

const Failure kFailures[] = {
    {"no sound system", [](FakeSoundSystem& s) { s.connects = false; }, true, false},
    {"no default device", [](FakeSoundSystem& s) { s.defaultDevice.clear(); }, true, false},
    {"volume unreadable", [](FakeSoundSystem& s) { s.getVolumeFails = true; }, true, false},
    {"loopback holds the mute (muting would silence it)",
     [](FakeSoundSystem& s) { s.volume.monitorCarriesVolume = true; }, true, false},
    {"loopback refused", [](FakeSoundSystem& s) { s.openFails = true; }, true, false},
    {"loopback refused after a switch",
     [](FakeSoundSystem& s) {
       s.devices.push_back({"virt", "Virtual Cable"});
       s.openFails = true;
     },
     true, false},
    {"first read fails", [](FakeSoundSystem& s) { s.failReadAtChunk = 0; }, true, false},
    {"read fails mid-capture", [](FakeSoundSystem& s) { s.failReadAtChunk = 5; }, true, true},
    {"read fails mid-capture after a switch",
     [](FakeSoundSystem& s) {
       s.devices.push_back({"virt", "Virtual Cable"});
       s.failReadAtChunk = 5;
     },
     true, true},
    {"release fails", [](FakeSoundSystem& s) { s.failReleaseAtChunk = 3; }, true, true},
    {"mute refused (as under Wine)", [](FakeSoundSystem& s) { s.setMuteFails = true; }, false, true},
};

TEST_F(CaptureRules, EveryFailingStepLeavesTheDevicesAsFound) {
  for (const Failure& f : kFailures) {
    SCOPED_TRACE(f.name);
    SetUp();
    f.script(*system_);
    const std::string defaultBefore = Default();
    {
      AudioRun run(AudioRun::Reader::Pcm);
      if (f.endsByItself) {
        ASSERT_TRUE(WaitFor([this] { return Traced(kExitTrace); })) << "the capture thread did not end by itself";
      } else {
        ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 5; }));
      }
      // Packets committed before the end are still read.
      if (f.captures) {
        EXPECT_TRUE(WaitFor([&run] { return run.ChunkCount() > 0; }));
      }
      run.Stop();  // the run goes on without sound and stops as usual
      if (!f.captures) {
        EXPECT_EQ(run.ChunkCount(), 0u);
      }
    }
    EXPECT_TRUE(Traced(kExitTrace));
    ExpectRestored(false, defaultBefore);
    TearDown();
  }
}

// All samples of a packet carry one value (the fake's chunks are constant).
float PacketLevel(const PcmChunk& c) { return c.stereo.empty() ? -1.0f : c.stereo.front(); }

TEST_F(CaptureRules, SamplesAreScaledByTheVolumeScalarNotifiedBeforeEachPacket) {
  system_->volume = {0.25f, false, false};  // the loopback hears the mix before the volume
  system_->sample = 0.5f;
  system_->noticeBeforeChunk[30] = {1.0f, false, false};
  system_->noticeBeforeChunk[60] = {0.8f, true, false};  // muting the PC does not silence the stream
  std::vector<PcmChunk> chunks;
  {
    AudioRun run(AudioRun::Reader::Pcm);
    ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 90; }));
    run.Stop();
    chunks = run.Chunks();
  }
  for (size_t i = 0; i < 90; ++i) {
    SCOPED_TRACE(i);
    const float expected = i < 30 ? 0.125f : (i < 60 ? 0.5f : 0.4f);
    const PcmChunk& c = chunks[i];
    ASSERT_EQ(c.frames, 480);
    ASSERT_EQ(c.rate, 48000);
    ASSERT_EQ(c.stereo.size(), 960u);
    for (float v : c.stereo) ASSERT_FLOAT_EQ(v, expected);
  }
  EXPECT_FLOAT_EQ(PacketLevel(chunks.front()), 0.125f);
}

TEST_F(CaptureRules, ALoopbackThatCarriesTheVolumeIsNotScaledAgain) {
  system_->devices.push_back({"virt", "Virtual Cable"});
  system_->volume = {0.25f, false, true};
  system_->sample = 0.5f;
  AudioRun run(AudioRun::Reader::Pcm);
  ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 10; }));
  run.Stop();
  for (const PcmChunk& c : run.Chunks()) ASSERT_FLOAT_EQ(PacketLevel(c), 0.5f);
}

}  // namespace
}  // namespace castora
