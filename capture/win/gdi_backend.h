#pragma once
// The fallback of the duplication (while it is refused or where it fails): the captured
// rectangle copied with BitBlt from the screen's device context into a 32-bit top-down
// DIB section (so the frame has the packet's layout whatever the screen's depth), then
// into the packet (copied, or converted for the encoder where the run converts at
// capture).
#include "capture/capture_backend.h"
#include "capture/win/gdi_cursor.h"

namespace castora {

class GdiBackend : public CaptureBackend {
 public:
  explicit GdiBackend(const CaptureContext& context) : context_(context) {}
  ~GdiBackend() override { Release(); }
  const char* Name() const override { return "GDI"; }
  bool Initialize() override;
  int Capture(DataPacket& packet) override;
  void Release() override;

 private:
  CaptureContext context_;
  void* screenDc_ = nullptr;      // HDC of the whole desktop
  void* memoryDc_ = nullptr;      // HDC compatible with it
  void* bitmap_ = nullptr;        // HBITMAP: the DIB section
  void* heldBitmap_ = nullptr;    // what the memory context held before
  uint8_t* bits_ = nullptr;       // the DIB section's pixels
  long rowBytes_ = 0;
  GdiCursor cursor_;
};

}  // namespace castora
