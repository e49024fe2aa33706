#pragma once
// The pointer position for the session's cursor reports, read from the X server with
// XQueryPointer on its own display connection.
#include <memory>
#include <mutex>

#include "session/session_seams.h"

namespace castora {

class X11PointerSource : public PointerSource {
 public:
  // Null when the display cannot be opened (null name: $DISPLAY).
  static std::unique_ptr<X11PointerSource> Create(const char* displayName = nullptr);
  ~X11PointerSource() override;

  bool PointerPosition(int* x, int* y) override;

 private:
  explicit X11PointerSource(void* display) : display_(display) {}
  std::mutex mutex_;  // one X connection, asked from the heartbeat thread
  void* display_;     // Display*
};

}  // namespace castora
