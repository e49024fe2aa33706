#include "audio/mp3_encoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_signal.h"

namespace castora {
namespace {

using namespace std::chrono_literals;

struct Mp3Frame {
  std::vector<uint8_t> bytes;
  int32_t timestamp;
};

// One run of the MP3 thread between a PCM queue the test fills and an MP3 queue a
// collector drains (unless told not to).
class Mp3Run {
 public:
  explicit Mp3Run(bool collect = true) : pcm_(8), mp3_(8) {
    Pcm2Mp3_Initialize();
    Pcm2Mp3_BindQueues(&pcm_, &mp3_);
    Pcm2Mp3_Start();
    if (collect) collector_ = std::thread([this] { Collect(); });
  }
  ~Mp3Run() { Stop(); }

  // Writes one stereo packet of float samples (blocks while the queue is full).
  bool Send(const std::vector<float>& stereo, int32_t sampleRate, int32_t timestamp) {
    DataPacket* packet = nullptr;
    pcm_.BeginWrite(&packet);
    if (!packet) return false;
    const auto bytes = static_cast<uint32_t>(stereo.size() * sizeof(float));
    if (!packet->Reserve(bytes)) return false;
    std::memcpy(packet->data, stereo.data(), bytes);
    packet->length = bytes;
    packet->param1 = static_cast<int32_t>(stereo.size() / 2);
    packet->param2 = sampleRate;
    packet->timestamp = timestamp;
    pcm_.CommitWrite();
    return true;
  }

  // A 1 kHz tone in packets of `frames` frames, `count` of them, time stamps 10 ms apart.
  void SendTone(uint32_t rate, uint32_t frames, int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(Send(test::Sine(1000.0, rate, frames, 2, 0.5f, static_cast<uint64_t>(i) * frames),
                       static_cast<int32_t>(rate), 100 + 10 * i));
    }
  }

  // Waits until everything sent has been encoded and cut (no new frame for a while).
  size_t Settle() {
    while (pcm_.FilledCount() > 0) std::this_thread::sleep_for(5ms);
    size_t count = Frames().size();
    for (;;) {
      std::this_thread::sleep_for(300ms);
      const size_t now = Frames().size();
      if (now == count) return count;
      count = now;
    }
  }

  void Stop() {
    Pcm2Mp3_Stop();
    if (collector_.joinable()) collector_.join();
    Pcm2Mp3_Release();
  }

  std::vector<Mp3Frame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

  std::vector<uint8_t> Stream() {
    std::vector<uint8_t> all;
    for (const Mp3Frame& f : Frames()) all.insert(all.end(), f.bytes.begin(), f.bytes.end());
    return all;
  }

  DataPacketQueue& Pcm() { return pcm_; }
  DataPacketQueue& Mp3() { return mp3_; }

 private:
  void Collect() {
    for (;;) {
      DataPacket* packet = nullptr;
      mp3_.BeginRead(&packet);
      if (!packet) {
        if (mp3_.IsStopped()) return;
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->length), packet->timestamp});
      }
      mp3_.EndRead();
    }
  }

  DataPacketQueue pcm_;
  DataPacketQueue mp3_;
  std::thread collector_;
  std::mutex mutex_;
  std::vector<Mp3Frame> frames_;
};

// Every packet is one whole frame: sync word, MPEG-1 Layer III at 128 kbit/s and 44.1 kHz,
// 417 bytes or 418 with the padding bit.
void ExpectWholeFrames(const std::vector<Mp3Frame>& frames) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::vector<uint8_t>& b = frames[i].bytes;
    ASSERT_GE(b.size(), 4u) << "frame " << i;
    EXPECT_EQ(b[0], 0xFF) << "frame " << i;
    EXPECT_EQ(b[1] & 0xFE, 0xFA) << "frame " << i;
    EXPECT_EQ(b[2] & 0xFC, 0x90) << "frame " << i;  // 128 kbit/s, 44,100 Hz
    EXPECT_EQ(b.size(), (b[2] & 0x02) ? 418u : 417u) << "frame " << i;
  }
}

void ExpectTone(const std::vector<uint8_t>& mp3) {
  test::DecodedAudio decoded = test::DecodeMp3(mp3);
  ASSERT_EQ(decoded.rate, 44100u);
  ASSERT_EQ(decoded.channels, 2u);
  ASSERT_GT(decoded.samples.size(), 44100u);
  EXPECT_EQ(test::DominantFrequency(test::Channel(decoded.samples, 2, 0), 44100), 1000.0);
  EXPECT_GT(test::Rms(decoded.samples), 0.2);
}

TEST(Mp3Encoder, ToneEncodesToWholeFramesThatDecodeBack) {
  struct Case {
    uint32_t rate;
    uint32_t packetFrames;
    int opens;
  };
  for (const Case c : {Case{44100, 441, 1}, Case{48000, 480, 2}}) {
    SCOPED_TRACE(c.rate);
    Mp3Run run;
    run.SendTone(c.rate, c.packetFrames, 200);  // two seconds
    const size_t count = run.Settle();
    run.Stop();
    EXPECT_EQ(Pcm2Mp3_EncoderOpenCount(), c.opens) << "the encoder is reopened once for a new rate";
    EXPECT_GE(count, 2u * 44100 / 1152 - 3);
    ExpectWholeFrames(run.Frames());
    ExpectTone(run.Stream());
  }
}

TEST(Mp3Encoder, FramesAreStampedFromTheBaseOfTheirPacket) {
  Mp3Run run;
  auto framesAfter = [&run](int32_t timestamp, uint32_t frames, uint64_t first) {
    EXPECT_TRUE(run.Send(test::Sine(1000.0, 44100, frames, 2, 0.5f, first), 44100, timestamp));
    return run.Settle();
  };
  const size_t afterFirst = framesAfter(1000, 1152 * 6, 0);  // LAME holds back about two frames
  const size_t afterSecond = framesAfter(0, 1152 * 3, 1152 * 6);  // 0: the base keeps running
  const size_t afterThird = framesAfter(7000, 1152 * 3, 1152 * 9);
  run.Stop();
  const std::vector<Mp3Frame> frames = run.Frames();
  ASSERT_GE(afterFirst, 3u);
  ASSERT_GT(afterSecond, afterFirst);
  ASSERT_GT(afterThird, afterSecond);
  EXPECT_EQ(frames[0].timestamp, 1000);
  EXPECT_EQ(frames[1].timestamp, 1026);
  EXPECT_EQ(frames[2].timestamp, 1052);
  for (size_t i = 0; i < afterSecond; ++i) {
    EXPECT_EQ(frames[i].timestamp, 1000 + static_cast<int32_t>(static_cast<double>(i) * 1152 / 44.1)) << i;
  }
  for (size_t i = afterSecond; i < afterThird; ++i) {
    const double k = static_cast<double>(i - afterSecond);
    EXPECT_EQ(frames[i].timestamp, 7000 + static_cast<int32_t>(k * 1152 / 44.1)) << i;
  }
}

TEST(Mp3Encoder, PacketLargerThanTheAccumulatorIsEncodedWhole) {
  // 60,000 frames would give up to 82,200 bytes in one call; the accumulator holds 51,200.
  Mp3Run run;
  ASSERT_TRUE(run.Send(test::Sine(1000.0, 44100, 60000, 2, 0.5f), 44100, 500));
  const size_t count = run.Settle();
  run.Stop();
  EXPECT_GE(count, 60000u / 1152 - 3);
  ExpectWholeFrames(run.Frames());
  ExpectTone(run.Stream());
}

TEST(Mp3Encoder, WithoutSoundTheThreadWaitsAndStopsWithoutFrames) {
  Mp3Run run;
  std::this_thread::sleep_for(100ms);
  run.Stop();
  EXPECT_TRUE(run.Frames().empty());
}

TEST(Mp3Encoder, StopEndsTheThreadWhileBothQueuesAreFull) {
  Mp3Run run(/*collect=*/false);
  std::thread producer([&run] {
    for (int i = 0;; ++i) {
      if (!run.Send(test::Sine(1000.0, 44100, 4410, 2, 0.5f), 44100, 10 * i + 1)) return;
    }
  });
  while (run.Mp3().FilledCount() < 8 || run.Pcm().FilledCount() < 8) std::this_thread::sleep_for(5ms);
  run.Stop();  // returns only when the thread has ended
  producer.join();
  EXPECT_EQ(run.Mp3().FilledCount(), 8);
}

}  // namespace
}  // namespace castora
