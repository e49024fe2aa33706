#pragma once
// Keeps a video queue full of large frames (filler bytes, for a receiver that does not
// decode) from a thread of its own, as an encoder far ahead of the link would: the
// sender always has a frame to send, and a frame takes a while to go out.
#include <cstdint>
#include <cstring>
#include <thread>

#include "session/data_packet_queue.h"

namespace castora::testing {

class LargeFrameFeeder {
 public:
  LargeFrameFeeder(DataPacketQueue& queue, uint32_t frameBytes) : queue_(queue) {
    thread_ = std::thread([this, frameBytes] { Feed(frameBytes); });
  }
  // Stops the queue (the producer waits on it while it is full) and the thread.
  ~LargeFrameFeeder() {
    queue_.Stop();
    thread_.join();
  }
  LargeFrameFeeder(const LargeFrameFeeder&) = delete;
  LargeFrameFeeder& operator=(const LargeFrameFeeder&) = delete;

 private:
  void Feed(uint32_t frameBytes) {
    for (int32_t timestamp = 0;; timestamp += 33) {
      DataPacket* packet = nullptr;
      queue_.BeginWrite(&packet);
      if (!packet) return;  // stopped
      if (!packet->Reserve(frameBytes)) {
        queue_.CancelWrite();
        return;
      }
      std::memset(packet->data, timestamp & 0x7f, frameBytes);
      packet->length = frameBytes;
      packet->timestamp = timestamp;
      queue_.CommitWrite();
    }
  }

  DataPacketQueue& queue_;
  std::thread thread_;
};

}  // namespace castora::testing
