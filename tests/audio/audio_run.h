#pragma once
// One mirroring run's audio half for tests: the capture into the PCM queue, and either the
// MP3 thread with a reader of the MP3 queue, a reader of the PCM queue, or no reader.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_capture.h"
#include "audio/mp3_encoder.h"
#include "session/data_packet_queue.h"

namespace castora::test {

struct PcmChunk {
  std::vector<float> stereo;
  int32_t frames;
  int32_t rate;
  int32_t timestamp;
};

// One mirroring run's audio half: capture into the PCM queue, and either the MP3 thread
// or the test reading the PCM queue.
class AudioRun {
 public:
  enum class Reader { Pcm, Mp3, None };

  explicit AudioRun(Reader reader, bool captureAudio = true) : pcm_(8), mp3_(8) {
    AR_Initialize();
    Pcm2Mp3_Initialize();
    AR_BindPcmQueue(&pcm_);
    if (reader == Reader::Mp3) {
      Pcm2Mp3_BindQueues(&pcm_, &mp3_);
      Pcm2Mp3_Start();
      reader_ = std::thread([this] { ReadMp3(); });
    } else if (reader == Reader::Pcm) {
      reader_ = std::thread([this] { ReadPcm(); });
    }
    mp3Running_ = reader == Reader::Mp3;
    AR_Start(captureAudio);
  }
  ~AudioRun() { Stop(); }

  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    AR_Stop();
    if (mp3Running_) Pcm2Mp3_Stop();
    pcm_.Stop();
    mp3_.Stop();
    if (reader_.joinable()) reader_.join();
    AR_Release();
    Pcm2Mp3_Release();
  }

  std::vector<PcmChunk> Chunks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_;
  }
  size_t ChunkCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_.size();
  }
  std::vector<uint8_t> Mp3Stream() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mp3Bytes_;
  }
  size_t Mp3FrameCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mp3Frames_;
  }
  DataPacketQueue& Pcm() { return pcm_; }

 private:
  void ReadPcm() {
    for (;;) {
      DataPacket* p = nullptr;
      pcm_.BeginRead(&p);
      if (!p) {
        if (pcm_.IsStopped()) return;
        continue;
      }
      const auto* samples = reinterpret_cast<const float*>(p->data);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.push_back({std::vector<float>(samples, samples + p->length / sizeof(float)), p->param1, p->param2,
                           p->timestamp});
      }
      pcm_.EndRead();
    }
  }

  void ReadMp3() {
    for (;;) {
      DataPacket* p = nullptr;
      mp3_.BeginRead(&p);
      if (!p) {
        if (mp3_.IsStopped()) return;
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        mp3Bytes_.insert(mp3Bytes_.end(), p->data, p->data + p->length);
        ++mp3Frames_;
      }
      mp3_.EndRead();
    }
  }

  DataPacketQueue pcm_;
  DataPacketQueue mp3_;
  bool mp3Running_ = false;
  bool stopped_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<PcmChunk> chunks_;
  std::vector<uint8_t> mp3Bytes_;
  size_t mp3Frames_ = 0;
};

}  // namespace castora::test
