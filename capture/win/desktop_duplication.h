#pragma once
// Desktop duplication of one output behind a small interface: the DXGI form on a real
// desktop (MakeDxgiDuplication), a scripted one in tests. It only carries the system's
// calls and their results (HRESULTs as DXGI gives them); what to do with a time-out, a
// lost access, a removed device or a rotated output is DxgiBackend's business above it.
#include <windows.h>
#include <dxgi1_2.h>

#include <cstdint>
#include <memory>

#include "capture/screen_rect.h"

namespace castora {

// The acquired desktop image read into memory: 32-bit BGRA in the output's native
// (unrotated) orientation, rows top to bottom, pitch bytes apart.
struct DuplicationImage {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

class DesktopDuplication {
 public:
  // The set-up steps, to tell which one failed.
  enum class Step : int { kNone = 0, kDevice, kAdapter, kOutput, kOutput1, kDuplicateOutput };

  virtual ~DesktopDuplication() = default;
  // Makes the device and duplicates the output whose desktop origin is the rectangle's.
  // On failure, *failedStep says where; nothing is kept.
  virtual HRESULT Open(const ScreenRect& rect, Step* failedStep) = 0;
  // The duplicated output's description (its desktop coordinates and rotation).
  virtual DXGI_OUTPUT_DESC OutputDescription() const = 0;
  // Waits at most timeoutMs for the next image (DXGI_ERROR_WAIT_TIMEOUT when nothing
  // changed). A success holds the image until ReleaseFrame.
  virtual HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* info) = 0;
  virtual HRESULT GetFramePointerShape(UINT bufferSize, void* buffer, UINT* needed,
                                       DXGI_OUTDUPL_POINTER_SHAPE_INFO* shape) = 0;
  // Reads the held image (newImage) or the last one read before (after a time-out) into
  // memory; the pixels stay valid until EndRead. S_FALSE when there is no image yet.
  virtual HRESULT ReadImage(bool newImage, DuplicationImage* image) = 0;
  virtual void EndRead() = 0;
  virtual HRESULT ReleaseFrame() = 0;
  // Lets go of the duplication and duplicates the same output again on the same device.
  virtual HRESULT Reduplicate() = 0;
  // Lets go of everything Open made.
  virtual void Close() = 0;
};

// The system's desktop duplication on a Direct3D 11 device.
std::unique_ptr<DesktopDuplication> MakeDxgiDuplication();

}  // namespace castora
