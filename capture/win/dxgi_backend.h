#pragma once
// The fast capture path from Windows 8 on: desktop duplication of the output that shows
// the captured rectangle, on a Direct3D 11 device. Each tick acquires the next desktop
// image (waiting at most 100 ms); an unchanged desktop sends the last image again from a
// kept copy. The pointer comes with the images (position and shape) and is drawn by the
// common rules.
#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <vector>

#include "capture/capture_backend.h"
#include "capture/win/duplication_pointer.h"

namespace castora {

class DxgiBackend : public CaptureBackend {
 public:
  // The set-up steps, to tell which one failed.
  enum class Step : int { kNone = 0, kDevice, kAdapter, kOutput, kOutput1, kDuplicateOutput };

  explicit DxgiBackend(const CaptureContext& context) : context_(context) {}
  ~DxgiBackend() override { Release(); }
  const char* Name() const override { return "DXGI"; }
  bool Initialize() override;
  int Capture(DataPacket& packet) override;
  void Release() override;

  // The step at which the last Initialize failed and its result (kNone and S_OK after
  // a success).
  Step FailedStep() const { return failedStep_; }
  HRESULT FailedResult() const { return failedResult_; }

 private:
  template <typename T>
  using ComPtr = Microsoft::WRL::ComPtr<T>;

  bool Fail(Step step, HRESULT result);
  // Acquires the next image; the result is a capture result, or -1 to go on (with or
  // without a new image in acquired_).
  int AcquireNextImage(bool* newImage);
  void TakePointer(const DXGI_OUTDUPL_FRAME_INFO& info);

  CaptureContext context_;
  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> deviceContext_;
  ComPtr<IDXGIDevice> dxgiDevice_;
  ComPtr<IDXGIAdapter> adapter_;
  ComPtr<IDXGIOutput> output_;
  ComPtr<IDXGIOutput1> output1_;
  ComPtr<IDXGIOutputDuplication> duplication_;
  ComPtr<ID3D11Texture2D> acquired_;   // the last acquired desktop image
  ComPtr<ID3D11Texture2D> lastImage_;  // CPU-readable copy of it, sent again when nothing changed
  bool frameHeld_ = false;
  DuplicationPointer pointer_;
  std::vector<uint8_t> shapeBuffer_;
  Step failedStep_ = Step::kNone;
  HRESULT failedResult_ = S_OK;
};

}  // namespace castora
