#pragma once
// A bounded ring of reusable packets between exactly one producer thread and one
// consumer thread. The producer blocks while the ring is full, the consumer while it is
// empty; Stop releases both for good. Packets are created on first use of their slot
// and kept for the life of the queue, so steady state allocates nothing.
//
// Results: 1 when the operation acted, 0 when there was nothing to do. BeginWrite and
// BeginRead may return 1 with a null packet (the queue was stopped while waiting):
// callers test the packet, not the result.
//
// A reader that serves several queues can be woken by each: a commit or a stop notifies
// the queue's wake signal.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "session/data_packet.h"
#include "session/wake_signal.h"

namespace castora {

class DataPacketQueue {
 public:
  explicit DataPacketQueue(uint32_t capacity);
  virtual ~DataPacketQueue();
  DataPacketQueue(const DataPacketQueue&) = delete;
  DataPacketQueue& operator=(const DataPacketQueue&) = delete;

  int BeginWrite(DataPacket** packet);
  int CommitWrite();
  int CancelWrite();

  int BeginRead(DataPacket** packet);
  int EndRead();
  int CancelRead();

  void Stop();
  // The signal notified by every commit and by Stop (null: none).
  void SetWakeSignal(std::shared_ptr<WakeSignal> wake);
  bool IsStopped() const { return stopped_.load(std::memory_order_acquire); }
  int32_t FilledCount() const { return filledCount_.load(std::memory_order_acquire); }
  uint32_t Capacity() const { return capacity_; }

 private:
  const uint32_t capacity_;
  std::atomic<uint8_t> writeOpen_{0};
  std::atomic<uint8_t> readOpen_{0};
  std::atomic<uint8_t> stopped_{0};
  uint32_t writeIndex_ = 0;
  uint32_t readIndex_ = 0;
  std::atomic<int32_t> filledCount_{0};

  std::mutex writerLock_;  // serialises the producer's operations
  std::mutex readerLock_;  // serialises the consumer's operations

  // The two counting semaphores and the stop signal, under one small lock.
  std::mutex signalMutex_;
  std::condition_variable freeSlotsCv_;
  std::condition_variable filledSlotsCv_;
  uint32_t freeSlots_;
  uint32_t filledSlots_ = 0;
  std::shared_ptr<WakeSignal> wake_;

  std::vector<std::unique_ptr<DataPacket>> slots_;
};

}  // namespace castora
