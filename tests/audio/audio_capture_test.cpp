// The capture against the test runner's private PulseAudio daemon (one null sink
// "speakers", the default). Every test puts the server back as it found it.
#include "audio/audio_capture.h"

#include <gtest/gtest.h>
#include <pulse/proplist.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/endpoint_preparation.h"
#include "audio/mp3_encoder.h"
#include "audio/pulse/own_virtual_device.h"
#include "audio/pulse/owner_identity.h"
#include "audio/pulse/pulse_connection.h"
#include "child_process.h"
#include "audio_run.h"
#include "audio_signal.h"
#include "platform/trace.h"
#include "pulse_tools.h"
#include "shell/process_state.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using test::AudioRun;
using test::DefaultSink;
using test::PcmChunk;
using test::WaitFor;

// Traced compares whole lines, so the full stop and the newline belong to the text.
constexpr const char* kExitTrace = "AudioRec: exit from AR_CoreAudioAPICaptureThreadFunc.\n";

// The typical level of the chunks in [from, to): the median of their RMS, so a short
// gap of a busy machine's player does not count. Chunks of a few frames are left out.
double LevelOf(const std::vector<PcmChunk>& chunks, size_t from, size_t to) {
  std::vector<double> levels;
  for (size_t i = from; i < to && i < chunks.size(); ++i) {
    if (chunks[i].frames >= 100) levels.push_back(test::Rms(chunks[i].stereo));
  }
  // Without this return an empty list would be indexed below, for example when every chunk in the
  // range has fewer than 100 frames.
  if (levels.empty()) return 0.0;
  // Only the middle element has to be in its sorted place. With an even count it is the upper of
  // the two middle ones: of 60 levels, index 30, the 31st smallest.
  std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

// The samples of all chunks from index `from` on, as one interleaved signal. Tests pass 20 to
// leave out the start of a capture; a `from` past the end gives an empty signal.
std::vector<float> Joined(const std::vector<PcmChunk>& chunks, size_t from) {
  std::vector<float> all;
  for (size_t i = from; i < chunks.size(); ++i) all.insert(all.end(), chunks[i].stereo.begin(), chunks[i].stereo.end());
  return all;
}

// Collects the trace lines of a test and restores the server after it. The sink can be called
// while the test polls Traced, so both take traceMutex_ before they touch traces_.
class AudioCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here skips the test body, but TearDown still runs and sets the volume and the
    // default again.
    ASSERT_EQ(DefaultSink(), "speakers") << "the runner's daemon is not in its initial state";
    g_trace.costOfAudio.store(1);
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(traceMutex_);
      traces_.emplace_back(line);
    });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it has to go before the fixture does. The
    // locals of the test body, its AudioRun among them, are already destroyed at this point.
    SetTraceSink({});
    g_trace.costOfAudio.store(0);
    test::Pactl("set-sink-volume speakers 100%");
    test::Pactl("set-default-sink speakers");
  }

  bool Traced(const std::string& line) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    for (const std::string& t : traces_) {
      if (t == line) return true;
    }
    return false;
  }

  std::mutex traceMutex_;
  std::vector<std::string> traces_;
};

// The recording of the speakers lies strictly inside the capture: it starts after the tone has
// been moved away and stops before the run gives the default back. Either edge would otherwise put
// the audible tone into the part that must be silent.
TEST_F(AudioCapture, ToneArrivesAsMp3WhileTheSpeakersStaySilent) {
  test::TonePlayer tone;  // already playing when the capture starts
  ASSERT_TRUE(tone.Started());
  std::vector<float> speakersDuring;
  {
    AudioRun run(AudioRun::Reader::Mp3);
    // rfind with position 0 matches only at the start of the name, so this asks for the prefix,
    // whatever follows it.
    ASSERT_TRUE(WaitFor([] { return DefaultSink().rfind("castora_virtual_", 0) == 0; }));
    std::this_thread::sleep_for(200ms);  // the playing stream has moved
    test::MonitorRecorder speakers("speakers");
    // An MP3 frame at 44.1 kHz holds 1152 samples per channel, so 60 frames are 69120 per channel,
    // about 1.6 s of sound.
    ASSERT_TRUE(WaitFor([&run] { return run.Mp3FrameCount() >= 60; }));
    speakers.Stop();
    speakersDuring = speakers.Samples();
    run.Stop();
    test::DecodedAudio decoded = test::DecodeMp3(run.Mp3Stream());
    ASSERT_EQ(decoded.rate, 44100u);
    ASSERT_GT(decoded.samples.size(), 44100u);
    for (uint32_t channel : {0u, 1u}) {
      // Exact equality works because DominantFrequency returns one of its 10 Hz steps, and 1000 is
      // one of them.
      EXPECT_EQ(test::DominantFrequency(test::Channel(decoded.samples, 2, channel), 44100), 1000.0);
    }
    EXPECT_GT(test::Rms(decoded.samples), 0.2);
  }
  // The level of an empty recording is 0, so without this check a recorder that got nothing would
  // pass as silent speakers.
  ASSERT_GT(speakersDuring.size(), 4410u);
  EXPECT_LT(test::Rms(speakersDuring), 1e-4) << "the speakers played while Castora captured";
  EXPECT_EQ(DefaultSink(), "speakers");
  EXPECT_FALSE(test::OwnVirtualSinkExists());
  // The tone plays on the speakers again.
  test::MonitorRecorder after("speakers");
  std::this_thread::sleep_for(400ms);
  after.Stop();
  EXPECT_GT(test::Rms(after.Samples()), 0.1);
}

// Measures four levels in three runs and compares them by ratio. Each run has a block of its own,
// so its destructor ends the capture before the next volume command, which then acts with no
// capture under way.
TEST_F(AudioCapture, VolumeIsAppliedOnceAndFollowedDuringCapture) {
  test::TonePlayer tone;
  ASSERT_TRUE(tone.Started());
  auto steadyLevel = [](AudioRun& run) {
    // Counting from the present number of chunks lets the same lambda serve twice in one run: the
    // second call skips 10 chunks after the volume change and takes the median of the next 60.
    const size_t from = run.ChunkCount() + 10;  // past the move of the stream
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // returns a double.
    EXPECT_TRUE(WaitFor([&] { return run.ChunkCount() >= from + 60; }));
    return LevelOf(run.Chunks(), from, from + 60);
  };
  double full = 0.0;
  double halfFromStart = 0.0;
  double before = 0.0;
  double after = 0.0;
  {
    AudioRun run(AudioRun::Reader::Pcm);
    full = steadyLevel(run);
  }
  test::Pactl("set-sink-volume speakers 50%");
  {
    AudioRun run(AudioRun::Reader::Pcm);
    halfFromStart = steadyLevel(run);
  }
  test::Pactl("set-sink-volume speakers 100%");
  {
    AudioRun run(AudioRun::Reader::Pcm);
    before = steadyLevel(run);
    // During the capture the default is the virtual device, so this name reaches that device and
    // not the speakers, as the last check of the test confirms.
    test::Pactl("set-sink-volume @DEFAULT_SINK@ 50%");  // the PC's volume control, mid-capture
    after = steadyLevel(run);
  }
  // A mono sine of amplitude 0.5 on both sides: RMS 0.354. At 50 % the device applies
  // 0.5^3 = 0.125 once; twice would give 0.0156.
  EXPECT_NEAR(full, 0.3536, 0.03);
  // Dividing by the full level leaves only the effect of the volume: 0.0442 / 0.3536 = 0.125.
  EXPECT_NEAR(halfFromStart / full, 0.125, 0.02);
  // The third run starts at 100 % after one at 50 %, so a ratio near 1 shows that nothing of the
  // earlier volume is carried over.
  EXPECT_NEAR(before / full, 1.0, 0.1);
  EXPECT_NEAR(after / full, 0.125, 0.02);
  EXPECT_EQ(test::Pactl("get-sink-volume speakers").find("50%"), std::string::npos)
      << "the volume change acted on Castora's device, not on the speakers";
}

// Two devices qualify and one does not, so the test fixes both the choice by name and the choice
// of the first. The capture must use the device that exists instead of making its own, and still
// deliver the tone from it.
TEST_F(AudioCapture, FirstVirtualDeviceBecomesDefaultAndTheOldDefaultReturns) {
  test::NullSink lower("room_lower", "Room virtual out");  // lower case: not a virtual device
  test::NullSink first("virt_first", "Test Virtual A");
  test::NullSink second("virt_second", "Quarvo B");
  ASSERT_TRUE(lower.Loaded() && first.Loaded() && second.Loaded());
  test::TonePlayer tone;
  {
    AudioRun run(AudioRun::Reader::Pcm);
    ASSERT_TRUE(WaitFor([] { return DefaultSink() == "virt_first"; }));
    ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 50; }));
    EXPECT_FALSE(test::OwnVirtualSinkExists()) << "a virtual device exists: none of our own is made";
    // Chunks returns a copy taken under the lock, so the signal examined stays fixed while the
    // reader goes on adding to the run. At least 50 chunks are there, which leaves 30 or more
    // after the first 20 are skipped.
    const std::vector<PcmChunk> chunks = run.Chunks();
    EXPECT_EQ(test::DominantFrequency(test::Channel(Joined(chunks, 20), 2, 0), 44100), 1000.0);
  }
  EXPECT_EQ(DefaultSink(), "speakers");
}

// The sink properties that mark an own device of the owner, which took the default from
// the device named.
std::string OwnDeviceProperties(const ProcessIdentity& owner, const std::string& restoreDefault) {
  // The space separates two properties in one argument, so neither value may contain one. The
  // first name is made a std::string because two character arrays cannot be joined with +.
  return std::string(kOwnerProperty) + "=" + FormatProcessIdentity(owner) + " " + kRestoreDefaultProperty + "=" +
         restoreDefault;
}

// A client of the sound server that carries an owner's identity, as a running Castora's
// connection does.
class OwnerConnection {
 public:
  explicit OwnerConnection(const ProcessIdentity& owner) {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, kOwnerProperty, FormatProcessIdentity(owner).c_str());
    // A constructor cannot return the result, so it is kept for Connected(), which a test has to
    // check before it relies on the connection. The connection lasts as long as this object.
    connected_ = connection_.Connect("", "Castora elsewhere", properties);
    pa_proplist_free(properties);
  }
  bool Connected() const { return connected_; }

 private:
  PulseConnection connection_;
  bool connected_ = false;
};

size_t Count(const std::vector<std::string>& names, const std::string& name) {
  // std::count returns a signed number; the cast lets the tests compare it with 0u and 1u without
  // mixing signs.
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// Two devices differ only in whether their owner still runs. Starting a capture has to remove the
// dead owner's device, leave the living one's alone, and return to the speakers recorded in the
// removed device rather than to the leftover that was the default.
TEST_F(AudioCapture, DeviceLeftByACrashedCastoraIsRemovedAndItsDefaultGivenBack) {
  test::ChildProcess crashed;
  test::ChildProcess running;  // another Castora, still running
  ASSERT_GT(crashed.Identity().pid, 0);
  ASSERT_GT(running.Identity().pid, 0);
  crashed.End();
  // An ended child keeps its process id as a zombie until it is reaped; only after this is the
  // process really gone from the system.
  crashed.Reap();
  const std::string leftover = OwnVirtualDeviceName(crashed.Identity().pid);
  const std::string living = OwnVirtualDeviceName(running.Identity().pid);
  test::NullSink crashedDevice(leftover, kOwnVirtualDescription, "", OwnDeviceProperties(crashed.Identity(), "speakers"));
  test::NullSink runningDevice(living, "Other Castora", "", OwnDeviceProperties(running.Identity(), "speakers"));
  ASSERT_TRUE(crashedDevice.Loaded() && runningDevice.Loaded());
  test::Pactl("set-default-sink " + leftover);  // as the crashed run left the server
  test::TonePlayer tone;
  {
    AudioRun run(AudioRun::Reader::Pcm);
    ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 30; }));
    const std::vector<std::string> sinks = test::SinkNames();
    EXPECT_EQ(Count(sinks, leftover), 0u);
    EXPECT_EQ(Count(sinks, living), 1u) << "a running Castora's device was removed";
    EXPECT_TRUE(Traced("removed 1 leftover virtual device(s)\n"));
  }
  EXPECT_EQ(DefaultSink(), "speakers");
}

// At program start, what Castoras that ended left is removed, and only that: the owner
// of a device is the process that made it, not whatever has its process id now, and a
// Castora in another pid namespace (a container sharing the sound server) is taken for
// ended only once its connection to the server is gone. The default goes back past
// devices that are leftovers themselves.
TEST_F(AudioCapture, ProgramStartRemovesTheDevicesOfEndedOwnersOnly) {
  // All five children run at the same time before the first is ended, so their process ids differ.
  // The device names are built from those ids and must not collide.
  test::ChildProcess crashed, running, reused, elsewhereConnected, elsewhereGone;
  for (test::ChildProcess* child : {&crashed, &running, &reused, &elsewhereConnected, &elsewhereGone}) {
    ASSERT_GT(child->Identity().pid, 0);
  }
  for (test::ChildProcess* child : {&crashed, &elsewhereConnected, &elsewhereGone}) {
    child->End();
    child->Reap();
  }
  // Each of these changes a single field and keeps the process id, so the device name stays the
  // same and only the rest of the identity can tell the owners apart.
  auto inAnotherNamespace = [](ProcessIdentity& i) { ++i.pidNamespace; };
  auto startedLater = [](ProcessIdentity& i) { ++i.startTicks; };
  auto startedEarlier = [](ProcessIdentity& i) { --i.startTicks; };
  // The crashed owner's device names this one as the default to restore, and this one names the
  // speakers. Both are removed, so the restore has to follow two steps: crashed, elsewhereGone,
  // speakers.
  const std::string chainEnd = OwnVirtualDeviceName(elsewhereGone.Identity().pid);
  // Four of the six rows are marked as removed, the number the trace at the end must show. A new
  // row changes that number when it is marked too, and the index used for the connection below
  // depends on the order.
  const struct {
    const char* what;
    ProcessIdentity owner;
    std::string restoreDefault;
    bool removed;
  } cases[] = {
      {"ended (the default, taken from another leftover)", crashed.Identity(), chainEnd, true},
      {"running", running.Identity(), "speakers", false},
      {"ended, its id now another process's", test::Changed(reused.Identity(), startedEarlier), "speakers", true},
      {"ended, its id now ours", test::Changed(ThisProcessIdentity(), startedLater), "speakers", true},
      {"in another pid namespace, connected", test::Changed(elsewhereConnected.Identity(), inAnotherNamespace),
       "speakers", false},
      {"in another pid namespace, its connection gone", test::Changed(elsewhereGone.Identity(), inAnotherNamespace),
       "speakers", true},
  };
  // Row 4 is the owner in another namespace that counts as connected. Its child has ended like
  // that of row 5, so this connection is what sets the two apart, and it must stay open until the
  // sinks have been checked.
  OwnerConnection elsewhere(cases[4].owner);
  ASSERT_TRUE(elsewhere.Connected());
  std::vector<std::unique_ptr<test::NullSink>> devices;
  for (const auto& c : cases) {
    devices.push_back(std::make_unique<test::NullSink>(OwnVirtualDeviceName(c.owner.pid), kOwnVirtualDescription, "",
                                                       OwnDeviceProperties(c.owner, c.restoreDefault)));
    ASSERT_TRUE(devices.back()->Loaded()) << c.what;
  }
  test::Pactl("set-default-sink " + OwnVirtualDeviceName(crashed.Identity().pid));

  // Called directly, without an AudioRun, so the removal and the default checked below are the
  // work of this call and not of a capture starting or stopping.
  RestoreSoundLeftByEndedRuns();

  const std::vector<std::string> sinks = test::SinkNames();
  for (const auto& c : cases) {
    EXPECT_EQ(Count(sinks, OwnVirtualDeviceName(c.owner.pid)), c.removed ? 0u : 1u) << c.what;
  }
  EXPECT_EQ(DefaultSink(), "speakers");
  EXPECT_TRUE(Traced("removed 4 leftover virtual device(s)\n"));
}

TEST_F(AudioCapture, DevicesOfOneOrSixChannelsAreMixedToStereo) {
  for (const char* channels : {"channels=1", "channels=6"}) {
    SCOPED_TRACE(channels);
    test::NullSink device("virt_layout", "Layout Virtual", channels);
    ASSERT_TRUE(device.Loaded());
    test::TonePlayer tone;
    // Declared after the device and the tone, so that on an early return from a failed assertion
    // the run is destroyed first and its capture ends while the device is still there.
    AudioRun run(AudioRun::Reader::Pcm);
    ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 50; }));
    run.Stop();
    const std::vector<PcmChunk> chunks = run.Chunks();
    for (const PcmChunk& c : chunks) {
      // Two samples per frame, whatever the device has: a chunk of 441 frames holds 882 floats
      // from one channel as from six.
      ASSERT_EQ(c.stereo.size(), static_cast<size_t>(c.frames) * 2);
      ASSERT_EQ(c.rate, 44100);
    }
    const std::vector<float> stereo = Joined(chunks, 20);
    for (uint32_t side : {0u, 1u}) {
      const std::vector<float> one = test::Channel(stereo, 2, side);
      EXPECT_EQ(test::DominantFrequency(one, 44100), 1000.0) << "side " << side;
      // Each side is checked alone, because the level of both together would hide a side left
      // silent.
      EXPECT_GT(test::Rms(one), 0.05) << "side " << side;
    }
  }
  EXPECT_EQ(DefaultSink(), "speakers");
}

// The default changes hands three times: from previous_default to the vanishing device, then to a
// device the capture makes, and at the end back to previous_default. No tone is played, so the MP3
// frames counted here come from silence.
TEST_F(AudioCapture, DeviceVanishingMidCaptureIsFollowedAndTheDefaultRestoredAtTheEnd) {
  test::NullSink previous("previous_default", "Previous");
  test::NullSink vanishing("virt_vanishing", "Vanishing Virtual");
  test::Pactl("set-default-sink previous_default");
  AudioRun run(AudioRun::Reader::Mp3);
  ASSERT_TRUE(WaitFor([] { return DefaultSink() == "virt_vanishing"; }));
  vanishing.Unload();
  // The capture starts again on the default device it gave back, through a device of its own.
  EXPECT_TRUE(WaitFor([this] { return Traced("AudioRec: the sound device went away, the capture follows the default device\n"); }));
  EXPECT_TRUE(WaitFor([] { return test::OwnVirtualSinkExists(); }));
  // Taken only once the capture's own device exists, so the growth awaited next is counted from
  // after the switch and not from the start of the run.
  const size_t frames = run.Mp3FrameCount();
  EXPECT_TRUE(WaitFor([&run, frames] { return run.Mp3FrameCount() > frames + 10; })) << "no sound after the device went";
  run.Stop();
  EXPECT_EQ(DefaultSink(), "previous_default");
  EXPECT_FALSE(test::OwnVirtualSinkExists());
}

TEST_F(AudioCapture, CaptureStartsAtTimeZeroAndStampsChunksWithTheAudioClock) {
  test::TonePlayer tone;
  AudioRun run(AudioRun::Reader::Pcm);
  ASSERT_TRUE(WaitFor([&run] { return run.ChunkCount() >= 30; }));
  run.Stop();
  const std::vector<PcmChunk> chunks = run.Chunks();
  // Starting at -1 lets the first chunk carry time 0.
  int32_t previous = -1;
  for (const PcmChunk& c : chunks) {
    EXPECT_GE(c.timestamp, previous);
    previous = c.timestamp;
  }
  EXPECT_LT(chunks.front().timestamp, 2000);
  // The loop also accepts equal stamps, so a clock that stood still would pass it; this asks that
  // time has moved between the first chunk and the last.
  EXPECT_GT(chunks.back().timestamp, chunks.front().timestamp);
}

TEST_F(AudioCapture, StopWhileThePcmQueueIsFullEndsTheThread) {
  test::TonePlayer tone;
  AudioRun run(AudioRun::Reader::None);
  // AudioRun makes the PCM queue with 8 packets and nothing reads it here, so 8 filled means no
  // room is left for the capture thread. Stop calls AR_Stop before it stops the queue, so the
  // thread has to end with the queue still full.
  ASSERT_TRUE(WaitFor([&run] { return run.Pcm().FilledCount() == 8; }));
  run.Stop();  // returns only when the capture thread has ended
  EXPECT_TRUE(Traced(kExitTrace));
  EXPECT_EQ(DefaultSink(), "speakers");
  EXPECT_FALSE(test::OwnVirtualSinkExists());
}

TEST_F(AudioCapture, TransmitAudioOffLeavesTheDevicesAlone) {
  const std::vector<std::string> sinks = test::SinkNames();
  // The module count would also show a module that was loaded without adding a sink, which the
  // list of names cannot.
  const size_t modules = test::ModuleCount();
  test::TonePlayer tone;
  AudioRun run(AudioRun::Reader::Mp3, /*captureAudio=*/false);
  // Nothing is expected to happen, so there is no condition to wait for; the fixed time gives a
  // wrongly started capture the chance to show itself.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(test::SinkNames(), sinks);
  EXPECT_EQ(test::ModuleCount(), modules);
  EXPECT_EQ(DefaultSink(), "speakers");
  run.Stop();
  EXPECT_EQ(run.Mp3FrameCount(), 0u);
  EXPECT_FALSE(Traced("AudioRec: AR_CoreAudioAPICaptureThreadFunc\n"));
}

TEST_F(AudioCapture, NoSoundServerEndsTheThreadAndTheRunGoesOn) {
  const char* tmp = std::getenv("CASTORA_TEST_TMP");
  // The override is declared before the run and so outlives it: the run looks for its server at
  // this path from its start to its end.
  test::ServerOverride none(std::string("unix:") + (tmp ? tmp : "/tmp") + "/no-such-server/native");
  AudioRun run(AudioRun::Reader::Mp3);
  EXPECT_TRUE(WaitFor([this] { return Traced(kExitTrace); }));
  // The thread has already ended by itself here, so this also checks that stopping a run in that
  // state returns.
  run.Stop();
  EXPECT_EQ(run.Mp3FrameCount(), 0u);
}

TEST_F(AudioCapture, ServerDyingMidCaptureEndsTheThread) {
  const char* tmp = std::getenv("CASTORA_TEST_TMP");
  // A daemon of its own, because the test kills it and the other tests still need the runner's.
  test::PrivatePulseDaemon daemon(std::string(tmp ? tmp : "/tmp") + "/audio-dying-server");
  ASSERT_TRUE(daemon.Running());
  test::ServerOverride dying(daemon.Server());
  AudioRun run(AudioRun::Reader::Mp3);
  // The capture's device on this daemon shows that the capture has reached the server; killing it
  // earlier would only repeat the case of a missing server.
  ASSERT_TRUE(WaitFor([&daemon] { return test::OwnVirtualSinkExists(daemon.Server()); }));
  daemon.Kill();
  EXPECT_TRUE(WaitFor([this] { return Traced(kExitTrace); }));
  run.Stop();
}

}  // namespace
}  // namespace castora
