// The Core Audio endpoint against the system's audio service. Under Wine that is the test
// runner's private PulseAudio daemon (one null sink, "Speakers", the server's default, which
// Wine's default device "PulseAudio" plays into): Wine refuses the loopback itself, and the
// sink's "Monitor of Speakers" capture endpoint stands in for it.
#include "audio/wasapi/wasapi_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "render_tone.h"

namespace castora::wasapi {
namespace {

using namespace std::chrono_literals;

// Frequency of a tone in one channel of interleaved samples: the median distance between
// its rising zero crossings (a gap in the sound, as a busy machine's player leaves, does not
// move the median).
double ToneFrequency(const std::vector<float>& interleaved, uint32_t channels, uint32_t rate) {
  std::vector<size_t> periods;
  size_t previous = 0;
  for (size_t i = channels; i < interleaved.size(); i += channels) {
    if (interleaved[i - channels] < 0.0f && interleaved[i] >= 0.0f) {
      if (previous != 0) periods.push_back(i / channels - previous);
      previous = i / channels;
    }
  }
  if (periods.empty()) return 0.0;
  std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2), periods.end());
  return static_cast<double>(rate) / static_cast<double>(periods[periods.size() / 2]);
}

double Rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class WasapiEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(endpoint_.Connect()) << "no audio service (is the runner's PulseAudio daemon up?)";
    ASSERT_TRUE(endpoint_.DefaultDevice(&default_));
  }
  WasapiEndpoint endpoint_;
  std::string default_;
};

TEST_F(WasapiEndpointTest, DefaultDeviceIsListedWithItsNameAndVolume) {
  std::vector<PlaybackDevice> devices;
  ASSERT_TRUE(endpoint_.ListPlaybackDevices(&devices));
  auto listed = [&devices](auto rule) { return std::count_if(devices.begin(), devices.end(), rule); };
  EXPECT_EQ(listed([this](const PlaybackDevice& d) { return d.id == default_; }), 1);
  EXPECT_EQ(listed([](const PlaybackDevice& d) { return d.description == "Speakers" && !d.id.empty(); }), 1);
  DeviceVolume volume;
  ASSERT_TRUE(endpoint_.GetVolume(default_, &volume));
  EXPECT_GE(volume.linear, 0.0f);
  EXPECT_LE(volume.linear, 1.0f);
  EXPECT_FALSE(volume.monitorCarriesVolume);
  EXPECT_GT(endpoint_.DevicePeriodMs(default_), 0u);
  std::string id = "left over";
  EXPECT_FALSE(endpoint_.CreateVirtualDevice("Quarvo Virtual Speakers", default_, &id));
  EXPECT_TRUE(id.empty());
  EXPECT_FALSE(endpoint_.GetVolume("no such device", &volume));
}

// Wine answers S_OK to SetMute and leaves the mute as it was; Windows mutes. Either way
// the state given back is the state found.
TEST_F(WasapiEndpointTest, MuteGivenBackIsTheMuteFound) {
  DeviceVolume before;
  ASSERT_TRUE(endpoint_.GetVolume(default_, &before));
  EXPECT_TRUE(endpoint_.SetMute(default_, !before.muted)) << std::hex << endpoint_.LastError();
  EXPECT_TRUE(endpoint_.SetMute(default_, before.muted));
  DeviceVolume after;
  ASSERT_TRUE(endpoint_.GetVolume(default_, &after));
  EXPECT_EQ(after.muted, before.muted);
  EXPECT_FALSE(endpoint_.SetMute("no such device", true));
}

TEST_F(WasapiEndpointTest, RefusedLoopbackLeavesTheStreamClosed) {
  LoopbackFormat format;
  if (endpoint_.OpenLoopback(default_, 5, &format)) {
    GTEST_SKIP() << "the system captures its playback mix: nothing refused here";
  }
  EXPECT_EQ(endpoint_.LastError(), AUDCLNT_E_WRONG_ENDPOINT_TYPE);
  const float* samples = nullptr;
  uint32_t frames = 0;
  EXPECT_EQ(endpoint_.ReadChunk(10, &samples, &frames), -1);
  EXPECT_FALSE(endpoint_.ReleaseChunk());
  endpoint_.CloseLoopback();  // again: nothing left to close
}

TEST(WasapiMonitorStandIn, CarriesWhatTheDefaultDevicePlays) {
  test::RenderTone tone(1000.0, 0.5f);
  ASSERT_TRUE(tone.Started());
  WasapiEndpoint endpoint(L"Monitor of Speakers");
  ASSERT_TRUE(endpoint.Connect());
  std::string device;
  ASSERT_TRUE(endpoint.DefaultDevice(&device));
  LoopbackFormat format;
  ASSERT_TRUE(endpoint.OpenLoopback(device, 5, &format)) << std::hex << endpoint.LastError();
  ASSERT_GT(format.channels, 0u);
  ASSERT_EQ(format.sides.size(), format.channels);
  std::vector<float> captured;
  size_t chunks = 0;
  // The monitor sometimes delivers nothing for a while at first: wait for data.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (captured.size() < static_cast<size_t>(format.sampleRate) * format.channels &&
         std::chrono::steady_clock::now() < deadline) {
    const float* samples = nullptr;
    uint32_t frames = 0;
    const int read = endpoint.ReadChunk(50, &samples, &frames);
    ASSERT_GE(read, 0) << std::hex << endpoint.LastError();
    if (read == 0) continue;
    ASSERT_GT(frames, 0u);
    ++chunks;
    captured.insert(captured.end(), samples, samples + static_cast<size_t>(frames) * format.channels);
    ASSERT_TRUE(endpoint.ReleaseChunk());
  }
  endpoint.CloseLoopback();
  ASSERT_GE(captured.size(), static_cast<size_t>(format.sampleRate) * format.channels) << "no sound in 20 s";
  EXPECT_GT(chunks, 10u) << "the stream is read in chunks paced by the timer";
  // The second half: the tone was surely on by then.
  const std::vector<float> steady(captured.begin() + static_cast<long>(captured.size() / 2), captured.end());
  EXPECT_NEAR(ToneFrequency(steady, format.channels, format.sampleRate), 1000.0, 25.0);
  EXPECT_GT(Rms(steady), 0.1);
}

}  // namespace
}  // namespace castora::wasapi
