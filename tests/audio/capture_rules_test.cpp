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

bool Silent(const PcmChunk& c) {
  return !c.stereo.empty() && std::all_of(c.stereo.begin(), c.stereo.end(), [](float v) { return v == 0.0f; });
}

// A Windows loopback hands out nothing while nothing plays; the receiver still gets a
// steady stream (as from PulseAudio's monitor, which delivers silence): chunks of silence
// of the stream's chunk period, between the chunks of sound.
TEST_F(CaptureRules, SilenceIsSentAtTheStreamsPaceWhileNothingPlays) {
  struct Case {
    const char* name;
    bool quietWhileIdle;
    int quietFromChunk;
  };
  // 48 kHz, a device period of 10 ms: chunks of 5 ms.
  constexpr int kSilenceFrames = 240;
  for (const Case& c : {Case{"nothing plays from the start", true, 0}, Case{"a pause mid-run", true, 5},
                        Case{"a monitor that delivers its own silence", false, 5}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    system_->format.quietWhileIdle = c.quietWhileIdle;
    system_->quietFromChunk = c.quietFromChunk;
    system_->quietReads = 30;
    std::vector<PcmChunk> chunks;
    {
      AudioRun run(AudioRun::Reader::Pcm);
      // Sound again after the pause.
      ASSERT_TRUE(WaitFor([&] { return system_->Chunks() >= c.quietFromChunk + 5; }));
      run.Stop();
      chunks = run.Chunks();
    }
    const auto silent = std::count_if(chunks.begin(), chunks.end(), Silent);
    if (!c.quietWhileIdle) {
      EXPECT_EQ(silent, 0);
      TearDown();
      continue;
    }
    EXPECT_GE(silent, 5);
    for (size_t i = 0; i < chunks.size(); ++i) {
      SCOPED_TRACE(i);
      // Silence where the pause was, sound before and after it.
      const bool inPause = i >= static_cast<size_t>(c.quietFromChunk) &&
                           i < static_cast<size_t>(c.quietFromChunk + silent);
      EXPECT_EQ(Silent(chunks[i]), inPause);
      if (inPause) {
        EXPECT_EQ(chunks[i].frames, kSilenceFrames);
        EXPECT_EQ(chunks[i].rate, 48000);
      }
      if (i > 0) {
        EXPECT_GE(chunks[i].timestamp, chunks[i - 1].timestamp);
      }
    }
    TearDown();
  }
}

// The device the capture listens to goes away (a headset unplugged, a dock or a
// projector's sound gone), or the default device it captures is replaced: the capture
// puts everything back and starts again on the new default device.
TEST_F(CaptureRules, TheCaptureFollowsTheDefaultDeviceWhenItsDeviceGoesAway) {
  struct Case {
    const char* name;
    void (*script)(FakeSoundSystem&);
    const char* trace;
  };
  const Case kCases[] = {
      {"headset unplugged, the speakers become the default",
       [](FakeSoundSystem& s) {
         s.deviceGoesAtChunk = 5;
         s.replacement = {"speakers", "Speakers"};
       },
       "AudioRec: the sound device went away, the capture follows the default device\n"},
      {"the only other device gone, a new one plugged in later",
       [](FakeSoundSystem& s) {
         s.devices = {{"headset", "Headset"}};
         s.deviceGoesAtChunk = 5;
         s.replacement = {"dock", "Dock Audio"};
         s.replacementAfterQueries = 3;
       },
       "AudioRec: the sound device went away, the capture follows the default device\n"},
      {"another device becomes the default",
       [](FakeSoundSystem& s) {
         s.defaultMovesAtChunk = 5;
         s.movedDefault = "speakers";
       },
       "AudioRec: the default sound device changed, the capture follows it\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    system_->devices = {{"headset", "Headset"}, {"speakers", "Speakers"}};
    system_->defaultDevice = "headset";
    c.script(*system_);
    const std::string next = c.script == kCases[1].script ? "dock" : "speakers";
    {
      AudioRun run(AudioRun::Reader::Pcm);
      ASSERT_TRUE(WaitFor([&] { return Muted(next) && run.ChunkCount() >= 20; })) << "the sound did not come back";
      EXPECT_FALSE(Muted("headset"));
    }
    EXPECT_TRUE(Traced(c.trace));
    const Log log = system_->Log();
    const auto reopened = std::find(log.begin(), log.end(), "OpenLoopback " + next);
    ASSERT_NE(reopened, log.end());
    EXPECT_NE(std::find(log.begin(), reopened, "SetMute headset off"), reopened) << "headset given back first";
    EXPECT_FALSE(Muted(next));
    EXPECT_EQ(Default(), next);
    std::lock_guard<std::mutex> lock(system_->mutex);
    EXPECT_FALSE(system_->watching);
    EXPECT_FALSE(system_->loopbackOpen);
    TearDown();
  }
}

}  // namespace
}  // namespace castora
