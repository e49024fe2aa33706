// Packets per second handed from a producer thread to a consumer thread through a
// queue of 4, with a 1 KiB payload written and read on each side.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "session/data_packet_queue.h"

int main(int argc, char** argv) {
  using namespace castora;
  const uint32_t count = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 2'000'000;
  constexpr uint32_t kPayload = 1024;
  DataPacketQueue q(4);
  auto start = std::chrono::steady_clock::now();
  std::thread producer([&] {
    for (uint32_t i = 0; i < count; ++i) {
      DataPacket* p = nullptr;
      q.BeginWrite(&p);
      if (!p) return;
      p->Reserve(kPayload);
      std::memcpy(p->data, &i, sizeof i);
      p->length = kPayload;
      q.CommitWrite();
    }
  });
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    DataPacket* p = nullptr;
    q.BeginRead(&p);
    if (!p) break;
    uint32_t v;
    std::memcpy(&v, p->data, sizeof v);
    sum += v;
    q.EndRead();
  }
  producer.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("queue-handover: packets=%u seconds=%.3f packets_per_s=%.0f checksum=%llu\n", count, seconds,
              count / seconds, static_cast<unsigned long long>(sum));
  return 0;
}
