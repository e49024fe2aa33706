#pragma once
// The fast capture path from Windows 8 on: desktop duplication of the output that shows
// the captured rectangle. Each tick acquires the next desktop image (waiting at most
// 100 ms); an unchanged desktop sends the last image again. The image comes in the
// panel's native orientation and is turned by the output's rotation, so the frame shows
// what the user sees. The pointer comes with the images (position and shape) and is
// drawn by the common rules. A removed or reset device ends the back end (the capture
// loop sets one up again on the new device); a lost access (a mode change, the secure
// desktop) duplicates the output again, and a refusal ends the back end too, marked
// as refused for now so the loop retries it while the fallback captures. The system's
// calls sit behind DesktopDuplication, so these rules run against a scripted one in tests.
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
  bool RefusedForNow() const override { return refusedForNow_; }
  // Looks (without waiting) for the duplication's next image: none, or one that gathers
  // no desktop update (accumulated frames 0) and moves no pointer drawn into the frame,
  // leaves the screen as last delivered. Anything else is kept for the next capture.
  bool ScreenUnchanged() override;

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
  // Turns the image into picture_ at the captured rectangle's size; false when it fits
  // no orientation of it.
  bool TurnIntoPicture(const DuplicationImage& image);
  void TakePointer(const DXGI_OUTDUPL_FRAME_INFO& info);
  bool ChangesTheFrame(const DXGI_OUTDUPL_FRAME_INFO& info) const;

  CaptureContext context_;
  std::unique_ptr<DesktopDuplication> duplication_;
  bool open_ = false;
  bool frameHeld_ = false;
  bool refusedForNow_ = false;
  bool delivered_ = false;  // a frame was delivered since the set-up
  // The answer of the acquire a look for changes made, left for the next capture (a
  // changed image held, or an error).
  bool acquiredAhead_ = false;
  HRESULT aheadResult_ = S_OK;
  DXGI_OUTDUPL_FRAME_INFO aheadInfo_{};
  DXGI_MODE_ROTATION rotation_ = DXGI_MODE_ROTATION_IDENTITY;
  std::vector<uint8_t> picture_;  // the captured rectangle as the user sees it
  DXGI_OUTDUPL_FRAME_INFO lastFrameInfo_{};
  DuplicationPointer pointer_;
  std::vector<uint8_t> shapeBuffer_;
  Step failedStep_ = Step::kNone;
  HRESULT failedResult_ = S_OK;
};

}  // namespace castora
