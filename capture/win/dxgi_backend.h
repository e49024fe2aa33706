#pragma once
// The fast capture path from Windows 8 on: desktop duplication of the output that shows
// the captured rectangle. Each tick acquires the next desktop image (waiting at most
// 100 ms); an unchanged desktop sends the last image again. The pointer comes with the
// images (position and shape) and is drawn by the common rules. The system's calls sit
// behind DesktopDuplication, so the rules here run against a scripted one in tests.
#include <vector>

#include "capture/capture_backend.h"
#include "capture/win/desktop_duplication.h"
#include "capture/win/duplication_pointer.h"

namespace castora {

class DxgiBackend : public CaptureBackend {
 public:
  using Step = DesktopDuplication::Step;

  explicit DxgiBackend(const CaptureContext& context, std::unique_ptr<DesktopDuplication> duplication = MakeDxgiDuplication())
      : context_(context), duplication_(std::move(duplication)) {}
  ~DxgiBackend() override { Release(); }
  const char* Name() const override { return "DXGI"; }
  bool Initialize() override;
  int Capture(DataPacket& packet) override;
  void Release() override;

  // The step at which the last Initialize failed and its result (kNone and S_OK after
  // a success).
  Step FailedStep() const { return failedStep_; }
  HRESULT FailedResult() const { return failedResult_; }
  // The frame information of the last acquired image (what changed since the one before,
  // how many updates it gathers, when the last one was presented).
  const DXGI_OUTDUPL_FRAME_INFO& LastFrameInfo() const { return lastFrameInfo_; }

 private:
  // Acquires the next image; the result is a capture result, or -1 to go on (with or
  // without a new image held).
  int AcquireNextImage(bool* newImage);
  void TakePointer(const DXGI_OUTDUPL_FRAME_INFO& info);

  CaptureContext context_;
  std::unique_ptr<DesktopDuplication> duplication_;
  bool open_ = false;
  bool frameHeld_ = false;
  DXGI_OUTDUPL_FRAME_INFO lastFrameInfo_{};
  DuplicationPointer pointer_;
  std::vector<uint8_t> shapeBuffer_;
  Step failedStep_ = Step::kNone;
  HRESULT failedResult_ = S_OK;
};

}  // namespace castora
