// The system's desktop duplication: a Direct3D 11 device (hardware, else WARP, else the
// reference rasteriser), the output at the captured rectangle's origin, its duplication,
// and one CPU-readable copy of the last acquired image.
#include <d3d11.h>
#include <wrl/client.h>

#include "capture/win/desktop_duplication.h"
#include "platform/trace.h"

namespace castora {
namespace {

template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

constexpr D3D_DRIVER_TYPE kDriverTypes[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                            D3D_DRIVER_TYPE_REFERENCE};
// Highest first: the runtime takes the first level in this order that the driver supports.
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_1};

// One object serves many openings: each Open starts from the state Close leaves. Between them,
// acquired_ lasts only as long as the held frame, while staging_ outlives it, so an unchanged
// desktop can be read again.
class DxgiDuplication : public DesktopDuplication {
 public:
  ~DxgiDuplication() override { Close(); }

  HRESULT Open(const ScreenRect& rect, Step* failedStep) override {
    // A duplication still held on the same output would make DuplicateOutput fail.
    Close();
    HRESULT hr = E_FAIL;
    for (D3D_DRIVER_TYPE type : kDriverTypes) {
      D3D_FEATURE_LEVEL level{};
      hr = D3D11CreateDevice(nullptr, type, nullptr, 0, kFeatureLevels, ARRAYSIZE(kFeatureLevels), D3D11_SDK_VERSION,
                             device_.ReleaseAndGetAddressOf(), &level, context_.ReleaseAndGetAddressOf());
      if (SUCCEEDED(hr)) break;
    }
    if (FAILED(hr) || !device_) return Fail(Step::kDevice, hr, failedStep);

    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    hr = device_.As(&dxgiDevice);
    // The outputs are taken from the device's own adapter, because DuplicateOutput needs a device
    // made on the adapter that drives the output. A monitor on another adapter therefore ends at
    // kOutput.
    if (SUCCEEDED(hr)) hr = dxgiDevice->GetParent(__uuidof(IDXGIAdapter), reinterpret_cast<void**>(adapter.GetAddressOf()));
    if (FAILED(hr)) return Fail(Step::kAdapter, hr, failedStep);

    // Every output is listed; the first whose origin is the captured rectangle's is kept.
    ComPtr<IDXGIOutput> chosen;
    for (UINT index = 0;; ++index) {
      ComPtr<IDXGIOutput> output;
      if (adapter->EnumOutputs(index, output.GetAddressOf()) == DXGI_ERROR_NOT_FOUND) break;
      DXGI_OUTPUT_DESC description{};
      if (!output || FAILED(output->GetDesc(&description))) continue;
      const RECT& d = description.DesktopCoordinates;
      TraceF("dxgi %d, %d, %d, %d\n", static_cast<int>(d.left), static_cast<int>(d.top), static_cast<int>(d.right),
             static_cast<int>(d.bottom));
      // Only the origin is compared: a rectangle at (1920, 0) takes the output starting there,
      // whatever its size. DxgiBackend::Initialize checks the size afterwards through
      // OutputDescription.
      if (!chosen && d.left == rect.left && d.top == rect.top) {
        chosen = output;
        description_ = description;
      }
    }
    if (!chosen) return Fail(Step::kOutput, DXGI_ERROR_NOT_FOUND, failedStep);
    hr = chosen.As(&output1_);
    if (FAILED(hr)) return Fail(Step::kOutput1, hr, failedStep);
    hr = output1_->DuplicateOutput(device_.Get(), duplication_.ReleaseAndGetAddressOf());
    // Success without an object becomes E_FAIL, so the caller's FAILED test catches it.
    if (FAILED(hr) || !duplication_) return Fail(Step::kDuplicateOutput, FAILED(hr) ? hr : E_FAIL, failedStep);
    *failedStep = Step::kNone;
    return S_OK;
  }

  DXGI_OUTPUT_DESC OutputDescription() const override { return description_; }

  HRESULT AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* info) override {
    // Reached after a failed Reduplicate; this answer sends DxgiBackend to Reduplicate again.
    if (!duplication_) return DXGI_ERROR_ACCESS_LOST;
    acquired_.Reset();
    ComPtr<IDXGIResource> resource;
    HRESULT hr = duplication_->AcquireNextFrame(timeoutMs, info, resource.GetAddressOf());
    if (FAILED(hr)) return hr;
    if (!resource || FAILED(resource.As(&acquired_))) {
      // The system counts the frame as held here, but the caller sees a failure and won't release
      // it; an unreleased frame would make the next acquire fail.
      duplication_->ReleaseFrame();
      return E_NOINTERFACE;
    }
    return hr;
  }

  HRESULT GetFramePointerShape(UINT bufferSize, void* buffer, UINT* needed,
                               DXGI_OUTDUPL_POINTER_SHAPE_INFO* shape) override {
    if (!duplication_) return DXGI_ERROR_ACCESS_LOST;
    return duplication_->GetFramePointerShape(bufferSize, buffer, needed, shape);
  }

  // With a new image, copies it to staging_ first; without one, maps the previous copy again.
  // S_FALSE means nothing has been copied yet. It passes SUCCEEDED, so callers must test for it
  // before FAILED. After S_OK the pixels stay valid until EndRead.
  HRESULT ReadImage(bool newImage, DuplicationImage* image) override {
    if (newImage) {
      if (!acquired_) return S_FALSE;
      D3D11_TEXTURE2D_DESC description{};
      acquired_->GetDesc(&description);
      // CopyResource needs equal dimensions, so the copy is rebuilt only when the image size
      // changes.
      if (!staging_ || description.Width != stagingWidth_ || description.Height != stagingHeight_) {
        D3D11_TEXTURE2D_DESC staging{};
        staging.Width = description.Width;
        staging.Height = description.Height;
        staging.MipLevels = 1;
        staging.ArraySize = 1;
        staging.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        staging.SampleDesc.Count = 1;
        staging.Usage = D3D11_USAGE_STAGING;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging_.Reset();
        const HRESULT hr = device_->CreateTexture2D(&staging, nullptr, staging_.GetAddressOf());
        if (FAILED(hr)) return hr;
        // Recorded only after creation succeeds; a failure leaves staging_ empty, and the next new
        // image tries again.
        stagingWidth_ = description.Width;
        stagingHeight_ = description.Height;
      }
      context_->CopyResource(staging_.Get(), acquired_.Get());
    }
    if (!staging_) return S_FALSE;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT hr = context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    // The removal reason replaces Map's own error so that the caller can recognise a lost device.
    if (FAILED(hr)) return device_->GetDeviceRemovedReason() != S_OK ? device_->GetDeviceRemovedReason() : hr;
    mapped_ = true;
    image->pixels = static_cast<const uint8_t*>(mapped.pData);
    image->width = static_cast<int>(stagingWidth_);
    image->height = static_cast<int>(stagingHeight_);
    // Rows may be padded: 1366 pixels need 5464 bytes, but the pitch can be larger, so rows must
    // be stepped by it.
    image->pitch = static_cast<int>(mapped.RowPitch);
    return S_OK;
  }

  void EndRead() override {
    // Does nothing without an open mapping, so Close can call it at any time.
    if (mapped_) context_->Unmap(staging_.Get(), 0);
    mapped_ = false;
  }

  HRESULT ReleaseFrame() override {
    acquired_.Reset();
    return duplication_ ? duplication_->ReleaseFrame() : S_OK;
  }

  // Drops the old duplication before asking for a new one on the same output. The device and
  // staging_ stay, so the last image remains readable.
  HRESULT Reduplicate() override {
    acquired_.Reset();
    duplication_.Reset();
    if (!output1_) return E_FAIL;
    const HRESULT hr = output1_->DuplicateOutput(device_.Get(), duplication_.ReleaseAndGetAddressOf());
    if (FAILED(hr)) duplication_.Reset();
    return FAILED(hr) || duplication_ ? hr : E_FAIL;
  }

  void Close() override {
    // Must come first: unmapping needs both context_ and staging_, which are reset below.
    EndRead();
    acquired_.Reset();
    duplication_.Reset();
    output1_.Reset();
    staging_.Reset();
    stagingWidth_ = stagingHeight_ = 0;
    context_.Reset();
    device_.Reset();
    description_ = DXGI_OUTPUT_DESC{};
  }

 private:
  // Closes everything, so a failed Open leaves nothing half set up, and passes the result through
  // for a direct return.
  HRESULT Fail(Step step, HRESULT result, Step* failedStep) {
    Close();
    *failedStep = step;
    return result;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<IDXGIOutput1> output1_;
  ComPtr<IDXGIOutputDuplication> duplication_;
  ComPtr<ID3D11Texture2D> acquired_;  // the held desktop image
  ComPtr<ID3D11Texture2D> staging_;   // CPU-readable copy of the last one, read again after a time-out
  // Size of staging_, compared with each new image; 0 while there is none.
  UINT stagingWidth_ = 0;
  UINT stagingHeight_ = 0;
  bool mapped_ = false;
  DXGI_OUTPUT_DESC description_{};
};

}  // namespace

std::unique_ptr<DesktopDuplication> MakeDxgiDuplication() { return std::make_unique<DxgiDuplication>(); }

}  // namespace castora
