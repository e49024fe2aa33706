#pragma once
// The fast capture path: the X server writes the captured rectangle into a shared
// memory image (MIT-SHM), which is read once into the frame packet: copied as the raw
// frame, or converted for the encoder when the run converts where it captures.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "capture/capture_backend.h"
#include "capture/x11/x11_connection.h"
#include "capture/x11/x11_damage_watch.h"
#include "capture/x11/x11_pointer.h"

namespace castora {

class XShmBackend : public CaptureBackend {
 public:
  explicit XShmBackend(const CaptureContext& context) : context_(context) {}
  ~XShmBackend() override { Release(); }
  const char* Name() const override { return "XShm"; }
  bool Initialize() override;
  int Capture(DataPacket& packet) override;
  void Release() override;
  bool ScreenUnchanged() override;

 private:
  CaptureContext context_;
  X11Connection connection_;
  X11DamageWatch damage_{connection_};
  bool delivered_ = false;  // a frame went out since Initialize
  std::unique_ptr<X11Pointer> pointer_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

}  // namespace castora
