/*
 * Declares a capture backend that owns its X connection and an optional pointer drawer, and
 * releases both when destroyed.
 */
#pragma once
// The fallback capture path: the captured rectangle read with XGetImage.
#include <memory>

#include "capture/capture_backend.h"
#include "capture/x11/x11_connection.h"
#include "capture/x11/x11_pointer.h"

namespace castora {

class XGetImageBackend : public CaptureBackend {
 public:
  explicit XGetImageBackend(const CaptureContext& context) : context_(context) {}
  ~XGetImageBackend() override { Release(); }
  const char* Name() const override { return "XGetImage"; }
  bool Initialize() override;
  int Capture(DataPacket& packet) override;
  void Release() override;

 private:
  CaptureContext context_;
  X11Connection connection_;
  // Null unless the context asks for the cursor. Declared after connection_, to which it refers,
  // so it is also destroyed before it.
  std::unique_ptr<X11Pointer> pointer_;
};

}  // namespace castora
