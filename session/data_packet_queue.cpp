/*
 * Passes packets from producer to consumer through a ring of slots, lending each out between a
 * Begin call and its matching Commit, End or Cancel. Two counts under signalMutex_ decide who may
 * go on: a slot being written or read is in neither, so the other side cannot touch it. The
 * indexes move only on CommitWrite and EndRead, which keeps packets in order.
 */
#include "session/data_packet_queue.h"

namespace castora {

// A capacity of 0 becomes 1, as the index arithmetic divides by it.
DataPacketQueue::DataPacketQueue(uint32_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity), freeSlots_(capacity_), slots_(capacity_) {}

DataPacketQueue::~DataPacketQueue() = default;

int DataPacketQueue::BeginWrite(DataPacket** packet) {
  *packet = nullptr;
  // One write may be open at a time; a second BeginWrite gets 0 and no packet.
  if (writeOpen_.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> writer(writerLock_);
  {
    std::unique_lock<std::mutex> lock(signalMutex_);
    freeSlotsCv_.wait(lock, [&] { return stopped_.load() || freeSlots_ > 0; });
    if (stopped_.load()) return 1;  // released by Stop: no packet
    --freeSlots_;
  }
  // Set only after the wait succeeded, so a write released by Stop leaves nothing to commit or
  // cancel.
  writeOpen_.store(1, std::memory_order_release);
  auto& slot = slots_[writeIndex_];
  if (!slot) slot = std::make_unique<DataPacket>();
  *packet = slot.get();
  return 1;
}

int DataPacketQueue::CommitWrite() {
  if (!writeOpen_.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> writer(writerLock_);
  writeIndex_ = (writeIndex_ + 1) % capacity_;
  writeOpen_.store(0, std::memory_order_release);
  std::shared_ptr<WakeSignal> wake;
  {
    std::lock_guard<std::mutex> lock(signalMutex_);
    ++filledSlots_;
    filledCount_.fetch_add(1, std::memory_order_acq_rel);
    // Copied under the lock and notified after it, so the signal stays alive even if SetWakeSignal
    // replaces it meanwhile.
    wake = wake_;
  }
  filledSlotsCv_.notify_one();
  if (wake) wake->Notify();
  return 1;
}

// The index stays put, so the next BeginWrite hands out the same slot.
int DataPacketQueue::CancelWrite() {
  if (!writeOpen_.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> writer(writerLock_);
  writeOpen_.store(0, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(signalMutex_);
    ++freeSlots_;
  }
  freeSlotsCv_.notify_one();
  return 1;
}

int DataPacketQueue::BeginRead(DataPacket** packet) {
  *packet = nullptr;
  // Once stopped, packets still queued are no longer handed out.
  if (readOpen_.load(std::memory_order_acquire) || stopped_.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> reader(readerLock_);
  {
    std::unique_lock<std::mutex> lock(signalMutex_);
    filledSlotsCv_.wait(lock, [&] { return stopped_.load() || filledSlots_ > 0; });
    if (stopped_.load()) return 1;  // released by Stop: no packet
    --filledSlots_;
    filledCount_.fetch_sub(1, std::memory_order_acq_rel);
  }
  readOpen_.store(1, std::memory_order_release);
  *packet = slots_[readIndex_].get();
  return 1;
}

int DataPacketQueue::EndRead() {
  if (!readOpen_.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> reader(readerLock_);
  readIndex_ = (readIndex_ + 1) % capacity_;
  readOpen_.store(0, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(signalMutex_);
    ++freeSlots_;
  }
  freeSlotsCv_.notify_one();
  return 1;
}

// Puts the packet back at the front: the next BeginRead returns it again.
int DataPacketQueue::CancelRead() {
  if (!readOpen_.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> reader(readerLock_);
  readOpen_.store(0, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(signalMutex_);
    ++filledSlots_;
    filledCount_.fetch_add(1, std::memory_order_acq_rel);
  }
  filledSlotsCv_.notify_one();
  return 1;
}

void DataPacketQueue::Stop() {
  std::shared_ptr<WakeSignal> wake;
  {
    std::lock_guard<std::mutex> lock(signalMutex_);
    // Set under the lock, so a waiter cannot check the flag, miss the notification and sleep on.
    stopped_.store(1, std::memory_order_release);
    wake = wake_;
  }
  freeSlotsCv_.notify_all();
  filledSlotsCv_.notify_all();
  if (wake) wake->Notify();
}

void DataPacketQueue::SetWakeSignal(std::shared_ptr<WakeSignal> wake) {
  std::lock_guard<std::mutex> lock(signalMutex_);
  wake_ = std::move(wake);
}

}  // namespace castora
