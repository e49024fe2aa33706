#include "capture/win/dxgi_backend.h"

#include <cstring>

#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr UINT kAcquireTimeoutMs = 100;
constexpr DWORD kPauseAfterCaptureMs = 5;

bool IsDeviceLoss(HRESULT result) { return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET; }

// Answers that mean "not now": the secure desktop or another session has the output, too
// many duplications exist, or a mode change is under way. Duplication may work later.
bool IsRefusalForNow(HRESULT result) {
  return result == E_ACCESSDENIED || result == DXGI_ERROR_ACCESS_LOST || result == DXGI_ERROR_SESSION_DISCONNECTED ||
         result == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE || result == DXGI_ERROR_MODE_CHANGE_IN_PROGRESS ||
         IsDeviceLoss(result);
}

// Where the desktop pixel (x, y) of a desktop width x height lies in the native image:
// the desktop shows the native image turned clockwise by the rotation.
struct NativeWalk {
  int start;  // index (in pixels) of desktop pixel (0, 0)
  int stepX;  // moving one desktop pixel right
  int stepY;  // moving one desktop row down
};
NativeWalk WalkFor(DXGI_MODE_ROTATION rotation, int nativeWidth, int nativeHeight, int pitchPixels) {
  switch (rotation) {
    case DXGI_MODE_ROTATION_ROTATE90:  // desktop (x, y) = native (y, h - 1 - x)
      return {(nativeHeight - 1) * pitchPixels, -pitchPixels, 1};
    case DXGI_MODE_ROTATION_ROTATE180:  // native (w - 1 - x, h - 1 - y)
      return {(nativeHeight - 1) * pitchPixels + nativeWidth - 1, -1, -pitchPixels};
    case DXGI_MODE_ROTATION_ROTATE270:  // native (w - 1 - y, x)
      return {nativeWidth - 1, pitchPixels, -1};
    default:
      return {0, 1, pitchPixels};
  }
}

bool Turned(DXGI_MODE_ROTATION rotation) {
  return rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
}

}  // namespace

bool DxgiBackend::Initialize() {
  Release();
  Step step = Step::kNone;
  const HRESULT hr = duplication_ ? duplication_->Open(context_.rect, &step) : E_POINTER;
  if (FAILED(hr)) {
    failedStep_ = duplication_ ? step : Step::kDevice;
    failedResult_ = hr;
    refusedForNow_ = step == Step::kDuplicateOutput && IsRefusalForNow(hr);
    TraceF("DXGI set-up failed (step %d, 0x%08lx)%s\n", static_cast<int>(failedStep_), static_cast<unsigned long>(hr),
           refusedForNow_ ? ", refused for now" : "");
    return false;
  }
  refusedForNow_ = false;
  // The output must still be the captured monitor (its layout may have changed since the
  // monitor list was read): a frame of another size would be dropped by the encoder.
  const DXGI_OUTPUT_DESC output = duplication_->OutputDescription();
  const RECT& d = output.DesktopCoordinates;
  if (d.right - d.left != context_.rect.Width() || d.bottom - d.top != context_.rect.Height()) {
    duplication_->Close();
    failedStep_ = Step::kOutput;
    failedResult_ = DXGI_ERROR_NOT_FOUND;
    TraceF("DXGI output is %ldx%ld, not the monitor's %dx%d\n", static_cast<long>(d.right - d.left),
           static_cast<long>(d.bottom - d.top), context_.rect.Width(), context_.rect.Height());
    return false;
  }
  rotation_ = output.Rotation;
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

bool DxgiBackend::ChangesTheFrame(const DXGI_OUTDUPL_FRAME_INFO& info) const {
  if (info.AccumulatedFrames > 0) return true;
  return context_.drawCursor && (info.LastMouseUpdateTime.QuadPart != 0 || info.PointerShapeBufferSize != 0);
}

bool DxgiBackend::ScreenUnchanged() {
  if (!open_ || !delivered_ || acquiredAhead_) return false;
  DXGI_OUTDUPL_FRAME_INFO info{};
  const HRESULT hr = duplication_->AcquireNextFrame(0, &info);
  if (hr == DXGI_ERROR_WAIT_TIMEOUT) return true;
  if (SUCCEEDED(hr)) frameHeld_ = true;
  if (SUCCEEDED(hr) && !ChangesTheFrame(info)) {
    lastFrameInfo_ = info;
    TakePointer(info);
    duplication_->ReleaseFrame();
    frameHeld_ = false;
    return true;
  }
  // A changed image, or an error the capture answers as its own acquire's.
  acquiredAhead_ = true;
  aheadResult_ = hr;
  aheadInfo_ = info;
  return false;
}

int DxgiBackend::AcquireNextImage(bool* newImage) {
  *newImage = false;
  DXGI_OUTDUPL_FRAME_INFO info{};
  HRESULT hr = S_OK;
  if (acquiredAhead_) {
    hr = aheadResult_;
    info = aheadInfo_;
    acquiredAhead_ = false;
  } else {
    hr = duplication_->AcquireNextFrame(kAcquireTimeoutMs, &info);
  }
  if (hr == DXGI_ERROR_WAIT_TIMEOUT) return -1;  // nothing changed: the last image again
  if (hr == DXGI_ERROR_ACCESS_LOST) {
    // A mode change or the secure desktop: duplicate the output afresh. While that is
    // refused the back end ends (marked for a later retry) and the fallback captures.
    const HRESULT again = duplication_->Reduplicate();
    CASTORA_TRACE_IF(g_trace.sampleDesktop, "aquire frame access lost\n");
    if (SUCCEEDED(again)) return kCaptureSkip;
    refusedForNow_ = IsRefusalForNow(again);
    TraceF("DXGI duplication lost (0x%08lx)\n", static_cast<unsigned long>(again));
    return kCaptureFailed;
  }
  if (IsDeviceLoss(hr)) {
    // A driver update, a GPU reset or a switch between GPUs: the device is gone for good.
    TraceF("DXGI device lost (0x%08lx)\n", static_cast<unsigned long>(hr));
    return kCaptureFailed;
  }
  if (FAILED(hr)) return kCaptureFailed;
  frameHeld_ = true;
  lastFrameInfo_ = info;
  TakePointer(info);
  *newImage = true;
  return -1;
}

bool DxgiBackend::TurnIntoPicture(const DuplicationImage& image) {
  const int width = context_.rect.Width(), height = context_.rect.Height();
  const bool turned = Turned(rotation_);
  if ((turned ? image.height : image.width) != width || (turned ? image.width : image.height) != height) return false;
  if (image.pitch < image.width * 4 || image.pitch % 4 != 0) return false;
  picture_.resize(static_cast<size_t>(width) * height * 4);
  const auto* source = reinterpret_cast<const uint32_t*>(image.pixels);
  auto* target = reinterpret_cast<uint32_t*>(picture_.data());
  const NativeWalk walk = WalkFor(rotation_, image.width, image.height, image.pitch / 4);
  if (!turned && walk.stepX == 1) {
    for (int y = 0; y < height; ++y)
      std::memcpy(target + static_cast<size_t>(y) * width, source + static_cast<ptrdiff_t>(y) * walk.stepY,
                  static_cast<size_t>(width) * 4);
    return true;
  }
  for (int y = 0; y < height; ++y) {
    const uint32_t* from = source + walk.start + static_cast<ptrdiff_t>(y) * walk.stepY;
    uint32_t* row = target + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x, from += walk.stepX) row[x] = *from;
  }
  return true;
}

int DxgiBackend::Capture(DataPacket& packet) {
  const ScreenRect& r = context_.rect;
  CASTORA_TRACE_IF(g_trace.costOfVideo, "DXGI_Capture (left:%d,right:%d,top:%d,bottom:%d)\n", r.left, r.right, r.top,
                   r.bottom);
  if (!open_) return kCaptureFailed;
  bool newImage = false;
  int result = AcquireNextImage(&newImage);
  if (result < 0) {
    DuplicationImage image;
    const HRESULT read = duplication_->ReadImage(newImage, &image);
    if (read == S_FALSE) {
      result = kCaptureSkip;  // nothing acquired yet
    } else if (FAILED(read)) {
      if (IsDeviceLoss(read)) TraceF("DXGI device lost (0x%08lx)\n", static_cast<unsigned long>(read));
      result = kCaptureFailed;
    } else {
      const bool fits = TurnIntoPicture(image);
      duplication_->EndRead();
      if (!fits) {
        TraceF("DXGI image %dx%d fits no orientation of the monitor\n", image.width, image.height);
        result = kCaptureFailed;
      } else {
        if (context_.drawCursor) pointer_.Draw(picture_.data(), r.Width(), r.Height(), r);
        result = DeliverFrame(packet, picture_.data(), context_) ? kCaptureFrame : kCaptureFailed;
      }
    }
  }
  if (frameHeld_) {
    duplication_->ReleaseFrame();
    frameHeld_ = false;
  }
  if (result == kCaptureFrame) {
    delivered_ = true;
    Sleep(kPauseAfterCaptureMs);
  }
  return result;
}

void DxgiBackend::Release() {
  if (frameHeld_ && duplication_) duplication_->ReleaseFrame();
  frameHeld_ = false;
  if (duplication_) duplication_->Close();
  open_ = false;
  delivered_ = false;
  acquiredAhead_ = false;
}

}  // namespace castora
