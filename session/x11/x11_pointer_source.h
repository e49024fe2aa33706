#pragma once
// The pointer position for the session's cursor reports, read from the X server with
// XQueryPointer on its own display connection. The captured screen's origin comes from
// the capture side through a function, so this file needs nothing of it.
#include <functional>
#include <memory>
#include <mutex>

#include "session/session_seams.h"

namespace castora {

class X11PointerSource : public PointerSource {
 public:
  using OriginFunction = std::function<void(int* x, int* y)>;
  // Null when the display cannot be opened (null name: $DISPLAY).
  static std::unique_ptr<X11PointerSource> Create(OriginFunction origin, const char* displayName = nullptr);
  ~X11PointerSource() override;

  bool PointerPosition(int* x, int* y) override;
  void CaptureOrigin(int* x, int* y) override;

 private:
  X11PointerSource(void* display, OriginFunction origin) : display_(display), origin_(std::move(origin)) {}
  std::mutex mutex_;  // one X connection, asked from the heartbeat thread
  void* display_;     // Display*
  OriginFunction origin_;
};

}  // namespace castora
