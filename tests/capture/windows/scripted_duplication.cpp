/*
 * Plays a test's script back through the desktop duplication interface. Opening and acquiring each
 * take the next entry from the shared script's queues and add to its counts, all under the
 * script's mutex. An acquired step also sets what reading and re-duplicating answer until another
 * step is taken. The flags and the last image belong to one duplication and are partly used
 * without the lock, so a single thread must drive it, while another may extend the script or read
 * the counts.
 */
#include "scripted_duplication.h"

namespace castora::test {

ScriptedImage SolidImage(int width, int height, uint32_t bgra) {
  return ScriptedImage{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, bgra)};
}

namespace {
bool IsDeviceLoss(HRESULT result) { return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET; }
}  // namespace

class ScriptedDuplication : public DesktopDuplication {
 public:
  explicit ScriptedDuplication(std::shared_ptr<DuplicationScript> script) : script_(std::move(script)) {}
  ~ScriptedDuplication() override { Close(); }

  HRESULT Open(const ScreenRect&, Step* failedStep) override {
    std::lock_guard<std::mutex> lock(script_->mutex_);
    HRESULT answer = S_OK;
    if (!script_->opens_.empty()) {
      answer = script_->opens_.front();
      script_->opens_.pop_front();
    }
    // A refused open leaves open_ as it was, so closing a duplication that never opened counts
    // nothing.
    if (FAILED(answer)) {
      ++script_->counts_.refused;
      *failedStep = Step::kDuplicateOutput;
      return answer;
    }
    ++script_->counts_.opened;
    open_ = duplicated_ = true;
    deviceLost_ = false;
    *failedStep = Step::kNone;
    return S_OK;
  }

  DXGI_OUTPUT_DESC OutputDescription() const override {
    std::lock_guard<std::mutex> lock(script_->mutex_);
    return script_->description_;
  }

  HRESULT AcquireNextFrame(UINT, DXGI_OUTDUPL_FRAME_INFO* info) override {
    std::lock_guard<std::mutex> lock(script_->mutex_);
    ++script_->counts_.acquires;
    // Both refusals come before the queue is touched, so they use up no step; the remaining ones
    // wait for the next successful Open.
    if (deviceLost_) return DXGI_ERROR_DEVICE_REMOVED;  // a lost device stays lost
    if (!duplicated_) return DXGI_ERROR_ACCESS_LOST;
    if (script_->acquires_.empty()) return DXGI_ERROR_WAIT_TIMEOUT;
    step_ = std::move(script_->acquires_.front());
    script_->acquires_.pop_front();
    // Taken before the result is checked, because a step that fails with lost access still has to
    // say how the following Reduplicate ends.
    readAnswer_ = step_.read;
    reduplicateAnswer_ = step_.reduplicate;
    if (step_.result != S_OK) {
      deviceLost_ = IsDeviceLoss(step_.result);
      return step_.result;
    }
    *info = step_.info;
    held_ = true;
    ++script_->counts_.framesHeld;
    return S_OK;
  }

  HRESULT GetFramePointerShape(UINT, void*, UINT*, DXGI_OUTDUPL_POINTER_SHAPE_INFO*) override { return E_FAIL; }

  HRESULT ReadImage(bool newImage, DuplicationImage* image) override {
    if (FAILED(readAnswer_)) {
      deviceLost_ = IsDeviceLoss(readAnswer_);
      return readAnswer_;
    }
    // Copied out of the step, so the picture outlives ReleaseFrame and a later read without a new
    // image still gets it. The pointer handed out below is good until the next copy or Close.
    if (newImage && held_) last_ = step_.image;
    if (last_.pixels.empty()) return S_FALSE;
    image->pixels = reinterpret_cast<const uint8_t*>(last_.pixels.data());
    image->width = last_.width;
    image->height = last_.height;
    image->pitch = last_.width * 4;
    return S_OK;
  }
  void EndRead() override {}

  HRESULT ReleaseFrame() override {
    std::lock_guard<std::mutex> lock(script_->mutex_);
    // Without the check a release with no frame held would push the count below zero.
    if (held_) --script_->counts_.framesHeld;
    held_ = false;
    return S_OK;
  }

  HRESULT Reduplicate() override {
    std::lock_guard<std::mutex> lock(script_->mutex_);
    ++script_->counts_.reduplicated;
    // After a failure no step can be taken, so asking again repeats the same answer until Open
    // succeeds.
    duplicated_ = SUCCEEDED(reduplicateAnswer_);
    deviceLost_ = IsDeviceLoss(reduplicateAnswer_);
    return reduplicateAnswer_;
  }

  void Close() override {
    if (!open_) return;
    // Must precede the lock: ReleaseFrame takes the same non-recursive mutex.
    ReleaseFrame();
    std::lock_guard<std::mutex> lock(script_->mutex_);
    ++script_->counts_.closed;
    open_ = duplicated_ = false;
    last_ = ScriptedImage{};
  }

 private:
  std::shared_ptr<DuplicationScript> script_;
  bool open_ = false;
  bool duplicated_ = false;
  bool held_ = false;
  bool deviceLost_ = false;
  AcquireStep step_;
  HRESULT readAnswer_ = S_OK;
  HRESULT reduplicateAnswer_ = S_OK;
  ScriptedImage last_;
};

void DuplicationScript::ScriptOpens(std::vector<HRESULT> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces answers not yet used, whereas ScriptAcquires appends to the steps still waiting.
  opens_.assign(answers.begin(), answers.end());
}

void DuplicationScript::SetOutput(RECT desktop, DXGI_MODE_ROTATION rotation) {
  std::lock_guard<std::mutex> lock(mutex_);
  description_.DesktopCoordinates = desktop;
  description_.Rotation = rotation;
  description_.AttachedToDesktop = TRUE;
}

void DuplicationScript::ScriptAcquires(std::vector<AcquireStep> steps) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (AcquireStep& step : steps) acquires_.push_back(std::move(step));
}

DuplicationCounts DuplicationScript::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

DuplicationFactory ScriptedDuplications(std::shared_ptr<DuplicationScript> script) {
  return [script] { return std::make_unique<ScriptedDuplication>(script); };
}

}  // namespace castora::test
