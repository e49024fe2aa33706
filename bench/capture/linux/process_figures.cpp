/*
 * Replaces the C library's allocation functions with versions that add one to a shared counter and
 * then forward to glibc's own __libc_ entry points. The counter, the CPU times and the peak are
 * all running figures since the process or thread began, so the cost of a piece of work is the
 * difference between two readings.
 */
#include "bench/capture/process_figures.h"

#include <sys/resource.h>

#include <ctime>

#include <atomic>
#include <cstddef>

// Every heap allocation of the process (C and C++, all libraries) passes through here.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
namespace {
std::atomic<uint64_t> g_allocations{0};
}
extern "C" void* malloc(size_t n) {
  // Relaxed order is enough because no other data is published through the counter. Forwarding to
  // malloc instead of __libc_malloc would call this function again without end.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
extern "C" void* memalign(size_t a, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(a, n);
}
extern "C" int posix_memalign(void** out, size_t a, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_memalign(a, n);
  // The error is the return value, and *out keeps its old content.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

namespace castora::bench {

uint64_t AllocationsSoFar() { return g_allocations.load(); }

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double PeakMemoryMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200.0.
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace castora::bench
