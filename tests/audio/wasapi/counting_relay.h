#pragma once
// A test's stand-in between a run's MP3 queue and the session's: it moves every packet
// across and counts them, so that a test can wait for an amount of encoded sound.
#include <atomic>
#include <cstring>
#include <thread>

#include "session/data_packet_queue.h"

namespace castora::test {

// Moves MP3 packets from the encoder's queue into the sender's, counting them.
class CountingRelay {
 public:
  CountingRelay(DataPacketQueue& from, DataPacketQueue& to) : from_(from), to_(to), thread_([this] { Run(); }) {}
  ~CountingRelay() {
    from_.Stop();
    to_.Stop();
    thread_.join();
  }
  int Count() const { return count_.load(); }

 private:
  void Run() {
    for (;;) {
      DataPacket* in = nullptr;
      from_.BeginRead(&in);
      if (!in) {
        if (from_.IsStopped()) return;
        continue;
      }
      DataPacket* out = nullptr;
      to_.BeginWrite(&out);
      if (!out) return;
      if (out->Reserve(in->length)) {
        std::memcpy(out->data, in->data, in->length);
        out->length = in->length;
        out->timestamp = in->timestamp;
        to_.CommitWrite();
        ++count_;
      } else {
        to_.CancelWrite();
      }
      from_.EndRead();
    }
  }

  DataPacketQueue& from_;
  DataPacketQueue& to_;
  std::atomic<int> count_{0};
  std::thread thread_;
};

}  // namespace castora::test
