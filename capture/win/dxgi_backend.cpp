#include "capture/win/dxgi_backend.h"

#include <cstring>

#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr UINT kAcquireTimeoutMs = 100;
constexpr DWORD kPauseAfterCaptureMs = 5;

}  // namespace

bool DxgiBackend::Initialize() {
  Release();
  Step step = Step::kNone;
  const HRESULT hr = duplication_ ? duplication_->Open(context_.rect, &step) : E_POINTER;
  if (FAILED(hr)) {
    failedStep_ = duplication_ ? step : Step::kDevice;
    failedResult_ = hr;
    return false;
  }
  open_ = true;
  failedStep_ = Step::kNone;
  failedResult_ = S_OK;
  return true;
}

void DxgiBackend::TakePointer(const DXGI_OUTDUPL_FRAME_INFO& info) {
  if (info.LastMouseUpdateTime.QuadPart != 0) {
    pointer_.SetPosition(info.PointerPosition.Visible != FALSE, info.PointerPosition.Position.x,
                         info.PointerPosition.Position.y);
  }
  if (info.PointerShapeBufferSize == 0) return;
  shapeBuffer_.resize(info.PointerShapeBufferSize);
  UINT needed = 0;
  DXGI_OUTDUPL_POINTER_SHAPE_INFO shape{};
  if (FAILED(duplication_->GetFramePointerShape(info.PointerShapeBufferSize, shapeBuffer_.data(), &needed, &shape)))
    return;
  DuplicationShapeInfo converted;
  converted.type = shape.Type;
  converted.width = static_cast<int>(shape.Width);
  converted.height = static_cast<int>(shape.Height);
  converted.pitch = static_cast<int>(shape.Pitch);
  converted.hotX = static_cast<int>(shape.HotSpot.x);
  converted.hotY = static_cast<int>(shape.HotSpot.y);
  pointer_.SetShape(converted, shapeBuffer_.data(), needed < shapeBuffer_.size() ? needed : shapeBuffer_.size());
}

int DxgiBackend::AcquireNextImage(bool* newImage) {
  *newImage = false;
  DXGI_OUTDUPL_FRAME_INFO info{};
  const HRESULT hr = duplication_->AcquireNextFrame(kAcquireTimeoutMs, &info);
  if (hr == DXGI_ERROR_WAIT_TIMEOUT) return -1;  // nothing changed: the last image again
  if (hr == DXGI_ERROR_ACCESS_LOST) {
    // A mode change or the secure desktop: duplicate the output afresh.
    duplication_->Reduplicate();
    CASTORA_TRACE_IF(g_trace.sampleDesktop, "aquire frame access lost\n");
    return kCaptureSkip;
  }
  if (hr == DXGI_ERROR_DEVICE_REMOVED) return kCaptureSkip;
  if (FAILED(hr)) {
    duplication_->ReleaseFrame();
    return kCaptureFailed;
  }
  frameHeld_ = true;
  lastFrameInfo_ = info;
  TakePointer(info);
  *newImage = true;
  return -1;
}

int DxgiBackend::Capture(DataPacket& packet) {
  const ScreenRect& r = context_.rect;
  CASTORA_TRACE_IF(g_trace.costOfVideo, "DXGI_Capture (left:%d,right:%d,top:%d,bottom:%d)\n", r.left, r.right, r.top,
                   r.bottom);
  if (!open_) return kCaptureFailed;
  bool newImage = false;
  int result = AcquireNextImage(&newImage);
  if (result < 0) {
    result = kCaptureFailed;
    DuplicationImage image;
    if (duplication_->ReadImage(newImage, &image) == S_OK) {
      const size_t rowBytes = static_cast<size_t>(image.width) * 4;
      if (static_cast<size_t>(image.pitch) >= rowBytes && packet.Reserve(static_cast<uint32_t>(rowBytes * image.height))) {
        for (int y = 0; y < image.height; ++y)
          std::memcpy(packet.data + y * rowBytes, image.pixels + static_cast<size_t>(y) * image.pitch, rowBytes);
        FinishFrame(packet, image.width, image.height, context_.videoClock);
        if (context_.drawCursor) pointer_.Draw(packet.data, image.width, image.height, r);
        result = kCaptureFrame;
      }
      duplication_->EndRead();
    }
  }
  if (frameHeld_) {
    duplication_->ReleaseFrame();
    frameHeld_ = false;
  }
  if (result == kCaptureFrame) Sleep(kPauseAfterCaptureMs);
  return result;
}

void DxgiBackend::Release() {
  if (frameHeld_ && duplication_) duplication_->ReleaseFrame();
  frameHeld_ = false;
  if (duplication_) duplication_->Close();
  open_ = false;
}

}  // namespace castora
