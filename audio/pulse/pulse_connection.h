#pragma once
// One connection to a PulseAudio server (PipeWire desktops serve the same protocol),
// driven by a private main loop on the caller's thread. Every wait is bounded, so a
// server that stops answering never hangs the caller.
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <cstdint>
#include <string>

namespace castora {

class PulseConnection {
 public:
  // Longest wait for one answer of the server.
  static constexpr int kAnswerTimeoutMs = 3000;

  PulseConnection() = default;
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Connects to the named server, or to the one the environment names when empty. The
  // client shows the server the properties given (besides its name).
  bool Connect(const std::string& server, const char* clientName, const pa_proplist* properties = nullptr);
  void Disconnect();

  // True while the context is ready.
  bool Good() const;
  pa_context* Context() const { return context_; }

  // Runs one round of the main loop, waiting at most timeoutMs for something to do.
  // False when the loop failed.
  bool Iterate(int timeoutMs);
  // Runs the loop until the operation has finished; takes ownership of op. False when
  // op is null, was cancelled, the connection failed or the server did not answer in time.
  bool Await(pa_operation* op);

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace castora
