// Delays a link: every packet of a netfilter queue is held for a fixed time, then let
// through in the order it came. Runs until SIGINT or SIGTERM.
//
//   bench-nfq-delay QUEUE_NUMBER DELAY_MS
#include <arpa/inet.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>

extern "C" {
#include <libnetfilter_queue/libnetfilter_queue.h>
}

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
  uint32_t id;
  Clock::time_point release;
};

struct Queue {
  // The delay is the same for each packet and the clock never runs backwards, so release times
  // rise from front to back. The front is therefore the next one due and no sorting is needed.
  std::deque<Held> held;
  Clock::duration delay{};
};

std::atomic<bool> g_stop{false};
constexpr uint32_t kQueueLength = 100000;
constexpr int kReceiveBuffer = 16 * 1024 * 1024;

// Runs inside nfq_handle_packet on main's own thread, so held needs no lock. It gives no verdict,
// which makes the kernel keep the packet until main accepts it by id. The id arrives in network
// byte order.
int OnPacket(nfq_q_handle*, nfgenmsg*, nfq_data* data, void* context) {
  auto* queue = static_cast<Queue*>(context);
  const nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
  if (header) queue->held.push_back(Held{ntohl(header->packet_id), Clock::now() + queue->delay});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s QUEUE_NUMBER DELAY_MS\n", argv[0]);
    return 2;
  }
  const auto number = static_cast<uint16_t>(std::atoi(argv[1]));
  Queue queue;
  queue.delay = std::chrono::milliseconds(std::atoi(argv[2]));
  std::signal(SIGINT, [](int) { g_stop = true; });
  std::signal(SIGTERM, [](int) { g_stop = true; });

  nfq_handle* handle = nfq_open();
  if (!handle) {
    std::perror("nfq_open");
    return 1;
  }
  nfq_q_handle* q = nfq_create_queue(handle, number, &OnPacket, &queue);
  // Only metadata is copied to this process; the payload stays in the kernel, since a verdict
  // needs just the id.
  if (!q || nfq_set_mode(q, NFQNL_COPY_META, 0) < 0) {
    std::perror("nfq_create_queue");
    return 1;
  }
  // The kernel drops packets beyond this length, so it must exceed rate times delay: 100000
  // packets at 100 ms allow about a million per second.
  nfq_set_queue_maxlen(q, kQueueLength);
  nfnl_rcvbufsiz(nfq_nfnlh(handle), kReceiveBuffer);
  const int fd = nfq_fd(handle);
  alignas(8) static char buffer[65536 + 4096];
  std::fprintf(stderr, "bench-nfq-delay: queue %u, %s ms\n", number, argv[2]);
  while (!g_stop.load()) {
    int timeoutMs = 100;
    if (!queue.held.empty()) {
      const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(queue.held.front().release - Clock::now());
      // Rounds up to whole milliseconds so that poll does not wake just before the release: 1200
      // us gives (1200 + 999) / 1000 = 2 ms. With nothing held, the 100 ms default bounds the wait
      // before g_stop is looked at again.
      timeoutMs = wait.count() <= 0 ? 0 : static_cast<int>((wait.count() + 999) / 1000);
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) nfq_handle_packet(handle, buffer, static_cast<int>(n));
    }
    const Clock::time_point now = Clock::now();
    while (!queue.held.empty() && queue.held.front().release <= now) {
      nfq_set_verdict(q, queue.held.front().id, NF_ACCEPT, 0, nullptr);
      queue.held.pop_front();
    }
  }
  // Packets still held are accepted early, because destroying the queue would drop them.
  for (const Held& h : queue.held) nfq_set_verdict(q, h.id, NF_ACCEPT, 0, nullptr);
  nfq_destroy_queue(q);
  nfq_close(handle);
  return 0;
}
