#include "capture/win/gdi_backend.h"

#include <windows.h>

#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {
constexpr DWORD kPauseAfterCaptureMs = 10;
}  // namespace

bool GdiBackend::Initialize() {
  Release();
  const ScreenRect& r = context_.rect;
  if (r.Width() <= 0 || r.Height() <= 0) return false;
  HDC screen = GetDC(nullptr);
  screenDc_ = screen;
  if (!screen) return false;
  HDC memory = CreateCompatibleDC(screen);
  memoryDc_ = memory;
  if (!memory) {
    Release();
    return false;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = r.Width();
  info.bmiHeader.biHeight = -r.Height();  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bitmap_ = bitmap;
  if (!bitmap || !bits) {
    Release();
    return false;
  }
  HGDIOBJ held = SelectObject(memory, bitmap);
  if (!held || held == HGDI_ERROR) {
    Release();
    return false;
  }
  heldBitmap_ = held;
  DIBSECTION section{};
  if (GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
      section.dsBm.bmWidthBytes != static_cast<LONG>(r.Width()) * 4 || section.dsBm.bmHeight != r.Height()) {
    Release();
    return false;
  }
  bits_ = static_cast<uint8_t*>(bits);
  rowBytes_ = section.dsBm.bmWidthBytes;
  return true;
}

int GdiBackend::Capture(DataPacket& packet) {
  const ScreenRect& r = context_.rect;
  CASTORA_TRACE_IF(g_trace.costOfVideo, "GDI_Capture (left:%d,right:%d,top:%d,bottom:%d)\n", r.left, r.right, r.top,
                   r.bottom);
  if (!bits_) return kCaptureFailed;
  // Desktop composition is always on (from Windows 8 on): the composed screen, layered
  // windows included, is what a plain copy reads.
  if (!BitBlt(static_cast<HDC>(memoryDc_), 0, 0, r.Width(), r.Height(), static_cast<HDC>(screenDc_), r.left, r.top,
              SRCCOPY)) {
    return GetLastError() == ERROR_INVALID_HANDLE ? kCaptureSkip : kCaptureFailed;
  }
  GdiFlush();  // the section's bits are complete only once GDI's queue is flushed
  // Every copy rewrites the whole section, so the pointer can be drawn into it; from
  // there the picture is read once, copied or converted for the encoder.
  if (context_.drawCursor) cursor_.Draw(bits_, r.Width(), r.Height(), r);
  if (!DeliverFrame(packet, bits_, context_)) return kCaptureFailed;
  Sleep(kPauseAfterCaptureMs);
  return kCaptureFrame;
}

void GdiBackend::Release() {
  HDC memory = static_cast<HDC>(memoryDc_);
  if (memory && heldBitmap_) SelectObject(memory, static_cast<HGDIOBJ>(heldBitmap_));
  if (bitmap_) DeleteObject(static_cast<HGDIOBJ>(bitmap_));
  if (memory) DeleteDC(memory);
  if (screenDc_) ReleaseDC(nullptr, static_cast<HDC>(screenDc_));
  screenDc_ = memoryDc_ = bitmap_ = heldBitmap_ = nullptr;
  bits_ = nullptr;
  rowBytes_ = 0;
}

}  // namespace castora
