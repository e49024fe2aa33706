#include "capture/win/dxgi_backend.h"

#include <cstring>

#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr UINT kAcquireTimeoutMs = 100;
constexpr DWORD kPauseAfterCaptureMs = 5;

constexpr D3D_DRIVER_TYPE kDriverTypes[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                            D3D_DRIVER_TYPE_REFERENCE};
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_1};

}  // namespace

bool DxgiBackend::Fail(Step step, HRESULT result) {
  Release();
  failedStep_ = step;
  failedResult_ = result;
  return false;
}

bool DxgiBackend::Initialize() {
  Release();
  HRESULT hr = E_FAIL;
  for (D3D_DRIVER_TYPE type : kDriverTypes) {
    D3D_FEATURE_LEVEL level{};
    hr = D3D11CreateDevice(nullptr, type, nullptr, 0, kFeatureLevels, ARRAYSIZE(kFeatureLevels), D3D11_SDK_VERSION,
                           device_.ReleaseAndGetAddressOf(), &level, deviceContext_.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) break;
  }
  if (FAILED(hr) || !device_) return Fail(Step::kDevice, hr);

  hr = device_.As(&dxgiDevice_);
  if (SUCCEEDED(hr)) hr = dxgiDevice_->GetParent(__uuidof(IDXGIAdapter), reinterpret_cast<void**>(adapter_.GetAddressOf()));
  if (FAILED(hr)) return Fail(Step::kAdapter, hr);

  // Every output is listed; the first whose origin is the captured rectangle's is kept.
  const ScreenRect& r = context_.rect;
  for (UINT index = 0;; ++index) {
    ComPtr<IDXGIOutput> output;
    if (adapter_->EnumOutputs(index, output.GetAddressOf()) == DXGI_ERROR_NOT_FOUND) break;
    DXGI_OUTPUT_DESC description{};
    if (!output || FAILED(output->GetDesc(&description))) continue;
    const RECT& d = description.DesktopCoordinates;
    TraceF("dxgi %d, %d, %d, %d\n", static_cast<int>(d.left), static_cast<int>(d.top), static_cast<int>(d.right),
           static_cast<int>(d.bottom));
    if (!output_ && d.left == r.left && d.top == r.top) output_ = output;
  }
  if (!output_) return Fail(Step::kOutput, DXGI_ERROR_NOT_FOUND);

  hr = output_.As(&output1_);
  if (FAILED(hr)) return Fail(Step::kOutput1, hr);
  hr = output1_->DuplicateOutput(device_.Get(), duplication_.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !duplication_) return Fail(Step::kDuplicateOutput, hr);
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
  ComPtr<IDXGIResource> resource;
  const HRESULT hr = duplication_->AcquireNextFrame(kAcquireTimeoutMs, &info, resource.GetAddressOf());
  if (hr == DXGI_ERROR_WAIT_TIMEOUT) return -1;  // nothing changed: the last image again
  if (hr == DXGI_ERROR_ACCESS_LOST) {
    // A mode change or the secure desktop: duplicate the output afresh.
    duplication_.Reset();
    output1_->DuplicateOutput(device_.Get(), duplication_.ReleaseAndGetAddressOf());
    CASTORA_TRACE_IF(g_trace.sampleDesktop, "aquire frame access lost\n");
    return kCaptureSkip;
  }
  if (hr == DXGI_ERROR_DEVICE_REMOVED) return kCaptureSkip;
  if (FAILED(hr)) {
    duplication_->ReleaseFrame();
    return kCaptureFailed;
  }
  frameHeld_ = true;
  TakePointer(info);
  acquired_.Reset();
  if (!resource || FAILED(resource.As(&acquired_))) return kCaptureFailed;
  *newImage = true;
  return -1;
}

int DxgiBackend::Capture(DataPacket& packet) {
  const ScreenRect& r = context_.rect;
  CASTORA_TRACE_IF(g_trace.costOfVideo, "DXGI_Capture (left:%d,right:%d,top:%d,bottom:%d)\n", r.left, r.right, r.top,
                   r.bottom);
  if (!duplication_) return kCaptureFailed;
  bool newImage = false;
  int result = AcquireNextImage(&newImage);
  if (result < 0) {
    result = kCaptureFailed;
    ID3D11Texture2D* source = newImage ? acquired_.Get() : lastImage_.Get();
    if (source) {
      D3D11_TEXTURE2D_DESC description{};
      source->GetDesc(&description);
      D3D11_TEXTURE2D_DESC staging{};
      staging.Width = description.Width;
      staging.Height = description.Height;
      staging.MipLevels = 1;
      staging.ArraySize = 1;
      staging.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
      staging.SampleDesc.Count = 1;
      staging.SampleDesc.Quality = 0;
      staging.Usage = D3D11_USAGE_STAGING;
      staging.BindFlags = 0;
      staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
      staging.MiscFlags = 0;
      ComPtr<ID3D11Texture2D> copy;
      bool ready = SUCCEEDED(device_->CreateTexture2D(&staging, nullptr, copy.GetAddressOf()));
      if (ready && !lastImage_) ready = SUCCEEDED(device_->CreateTexture2D(&staging, nullptr, lastImage_.GetAddressOf()));
      if (ready) {
        if (newImage) {
          deviceContext_->CopyResource(copy.Get(), acquired_.Get());
          deviceContext_->CopyResource(lastImage_.Get(), acquired_.Get());
        } else {
          deviceContext_->CopyResource(copy.Get(), lastImage_.Get());
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(deviceContext_->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
          const int width = static_cast<int>(staging.Width);
          const int height = static_cast<int>(staging.Height);
          const size_t rowBytes = static_cast<size_t>(width) * 4;
          if (mapped.RowPitch >= rowBytes && packet.Reserve(static_cast<uint32_t>(rowBytes * height))) {
            const auto* rows = static_cast<const uint8_t*>(mapped.pData);
            for (int y = 0; y < height; ++y)
              std::memcpy(packet.data + y * rowBytes, rows + static_cast<size_t>(y) * mapped.RowPitch, rowBytes);
            FinishFrame(packet, width, height, context_.videoClock);
            if (context_.drawCursor) pointer_.Draw(packet.data, width, height, r);
            result = kCaptureFrame;
          }
          deviceContext_->Unmap(copy.Get(), 0);
        }
      }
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
  duplication_.Reset();
  output1_.Reset();
  output_.Reset();
  adapter_.Reset();
  dxgiDevice_.Reset();
  acquired_.Reset();
  lastImage_.Reset();
  deviceContext_.Reset();
  device_.Reset();
}

}  // namespace castora
