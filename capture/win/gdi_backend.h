#pragma once
// The capture path of every system and the fallback of the duplication: the captured
// rectangle copied with BitBlt from the screen's device context into a 32-bit top-down
// DIB section (so the frame has the packet's layout whatever the screen's depth), then
// into the packet (copied, or converted for the encoder where the run converts at
// capture).
#include <memory>

#include "capture/capture_backend.h"
#include "capture/win/desktop_composition.h"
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
  bool vistaOrLater_ = false;
  bool windows8OrLater_ = false;
  std::unique_ptr<DesktopComposition> composition_;
  GdiCursor cursor_;
};

}  // namespace castora
