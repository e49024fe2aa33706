/*
 * Finds a host's IPv4 address within a time limit. Numeric text is answered at once; a name goes
 * to a worker thread that reports through a shared Lookup record guarded by its own mutex.
 * *network_order is written only on success.
 */
#include "platform/name_lookup.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "resolver_headers.h"

namespace castora::net {

bool LookUpIPv4(const std::string& host, uint32_t* network_order, int timeout_ms) {
  in_addr parsed{};
  if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
    *network_order = parsed.s_addr;
    return true;
  }
  // getaddrinfo has no time bound of its own: it runs on a detached thread and the
  // caller waits at most timeout_ms for its answer.
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool ok = false;
    uint32_t address = 0;
  };
  // Shared ownership keeps the record alive for whichever side finishes last: after a time-out the
  // caller returns while the worker may still be resolving. For the same reason the worker
  // captures host by copy.
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result;
    std::lock_guard<std::mutex> lock(lookup->mutex);
    // Copied out before freeaddrinfo releases the list that holds it.
    if (ok) lookup->address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    if (result) freeaddrinfo(result);
    lookup->ok = ok;
    lookup->done = true;
    lookup->done_cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return lookup->done; }))
    return false;
  if (!lookup->ok) return false;
  *network_order = lookup->address;
  return true;
}

}  // namespace castora::net
