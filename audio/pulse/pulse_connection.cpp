/*
 * Owns one main loop and one context, and turns the library's asynchronous requests into bounded
 * waits: Connect and Await run Iterate until the state they look for is reached or the deadline
 * passes. Callbacks run inside Iterate, on the calling thread. A Connect that fails may keep its
 * loop and context until the next Disconnect, which the destructor also calls.
 */
#include "audio/pulse/pulse_connection.h"

#include <chrono>

namespace castora {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kUsecPerMs = 1000;

int MsLeft(Clock::time_point deadline) {
  // Truncates to whole milliseconds, so a remainder under 1 ms already counts as expired.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PulseConnection::~PulseConnection() { Disconnect(); }

bool PulseConnection::Connect(const std::string& server, const char* clientName, const pa_proplist* properties) {
  Disconnect();
  loop_ = pa_mainloop_new();
  if (!loop_) return false;
  context_ = properties ? pa_context_new_with_proplist(pa_mainloop_get_api(loop_), clientName, properties)
                        : pa_context_new(pa_mainloop_get_api(loop_), clientName);
  if (!context_) return false;
  // Without PA_CONTEXT_NOAUTOSPAWN the library could start a server of its own when none is
  // running.
  if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(state)) return false;
    const int left = MsLeft(deadline);
    if (left == 0 || !Iterate(left)) return false;
  }
}

void PulseConnection::Disconnect() {
  // The context uses the loop's API, so it is released before the loop is freed.
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  if (loop_) {
    pa_mainloop_free(loop_);
    loop_ = nullptr;
  }
}

bool PulseConnection::Good() const { return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY; }

bool PulseConnection::Iterate(int timeoutMs) {
  if (!loop_) return false;
  // The loop takes microseconds: 3000 ms becomes 3,000,000.
  if (pa_mainloop_prepare(loop_, timeoutMs * kUsecPerMs) < 0) return false;
  if (pa_mainloop_poll(loop_) < 0) return false;
  return pa_mainloop_dispatch(loop_) >= 0;
}

bool PulseConnection::Await(pa_operation* op) {
  if (!op) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
    const int left = MsLeft(deadline);
    if (!Good() || left == 0 || !Iterate(left)) {
      // Cancelled: its callback (and the caller's stack data it points to) is never used.
      pa_operation_cancel(op);
      break;
    }
  }
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done;
}

}  // namespace castora
