/*
 * Captures the screen on a thread of its own and passes frames to the encoder through a queue.
 * SD_PreInit_SampleDesktop must come first, because it clears the queue and the conversion size
 * that SD_BindFrameQueue and SD_ConvertFramesTo set; SD_Start_SampleDesktop then starts the
 * thread. Each tick is planned as a capture, a repeat mark or nothing, and a failed capture leads
 * back to selecting a back end. The functions share one process-wide CaptureLoopState.
 * SD_Stop_SampleDesktop joins the thread and has to precede SD_ReleaseRun, which deletes the clock
 * and lets go of the platform the thread uses.
 */
#include "capture/capture_loop.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "capture/capture_platform.h"
#include "capture/capture_process_state.h"
#include "capture/converted_frame.h"
#include "capture/encoder_front_end.h"
#include "capture/extended_screen.h"
#include "capture/frame_timer.h"
#include "platform/perf_clock.h"
#include "platform/time_of_day.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

CaptureLoopState& State() { return CaptureProcess().loop; }

// While the fast back end is refused for now, it is tried again about once a second.
uint32_t TicksBetweenFastRetries(uint32_t frameRate) { return frameRate > 0 ? frameRate : 1; }

// The fallback captures while the fast back end is refused for now: tries the fast one
// and takes it over when it sets up. The fallback is let go only then.
void RetryRefusedFastBackend() {
  CaptureLoopState& s = State();
  CaptureContext context{s.rect, s.drawCursor.load() != 0, s.videoClock.get(),
                         s.converting ? &s.conversion : nullptr};
  std::unique_ptr<CaptureBackend> fast = s.platform->CreateFastBackend(context);
  if (fast && fast->Initialize()) {
    // The fast back end is already set up here, so for a moment both exist and a failed try costs
    // the fallback nothing.
    if (s.backend) s.backend->Release();
    s.backend = std::move(fast);
    s.activeBackend = static_cast<int>(ActiveCaptureBackend::kFast);
    s.fastRefusedForNow = false;
    TraceF("%s\n", s.backend->Name());
    return;
  }
  // A failure that is no refusal clears the flag, which ends the retries until the next selection.
  s.fastRefusedForNow = fast && fast->RefusedForNow();  // a refused one never set up: dropped
}

// At most this many ticks go on capturing a screen that no longer changes, so that the
// encoder can refine its last picture before repeats take over.
constexpr uint32_t kRefineTicks = 30;

enum class TickPlan { kCapture, kRepeat, kNothing };

// What this tick does: a still screen whose last picture the encoder has refined is
// repeated (or nothing, while the encoder still has frames to take); a changed screen,
// or one the encoder asked for whole, is captured.
TickPlan PlanTick(CaptureLoopState& s) {
  // Both questions are asked before any decision: SD_ScreenUnchanged also starts the watch anew,
  // so leaving it out on some ticks would stretch one watch over several of them.
  const bool unchanged = SD_ScreenUnchanged();
  const bool fullWanted = E2S_TakeFullFrameRequest();
  s.unchangedTicks = unchanged ? s.unchangedTicks + 1 : 0;
  if (!unchanged || fullWanted || !E2S_RepeatsAccepted()) return TickPlan::kCapture;
  // While the picture is not settled, still ticks 1 to 30 are captured; the 31st goes on to the
  // repeat even if the encoder never reports it settled.
  if (!E2S_PictureSettled() && s.unchangedTicks <= kRefineTicks) return TickPlan::kCapture;
  // A mark is sent only into an empty queue, so marks do not pile up behind frames still waiting.
  return s.frameQueue->FilledCount() == 0 ? TickPlan::kRepeat : TickPlan::kNothing;
}

// The outer loop selects a back end, the inner one ticks with it until a capture fails or the run
// stops. When no back end can be set up, the inner loop still waits one tick before
// SD_CaptureFrame reports the failure, so new selections are paced by the frame period.
void SampleDesktopThreadFunc() {
  CaptureLoopState& s = State();
  const uint32_t periodMs = FramePeriodMs(s.frameRate);
  FrameTimer timer;
  const bool timerOk = timer.Start(periodMs);
  // Settled before the first selection, because a back end is handed the conversion only while
  // converting is set. A zero width or a failed Prepare leaves the frames raw.
  s.converting = s.convertTo.width > 0 &&
                 s.conversion.Prepare(s.rect.Width(), s.rect.Height(), s.convertTo.width, s.convertTo.height,
                                      s.scaledConversion);
  if (!s.platform) s.platform = ActiveCapturePlatform();
  s.platform->CaptureThreadStarts();
  s.picturesCommitted = 0;
  s.unchangedTicks = 0;
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "SD Go to SD_SampleDesktopThreadFunc\n");
  const uint32_t retryTicks = TicksBetweenFastRetries(s.frameRate);
  while (s.running.load()) {
    SD_SelectCaptureBackend();
    uint32_t ticksOnFallback = 0;
    while (s.running.load()) {
      // Without a timer, or when a wait gives 0, sleeping a whole period keeps the loop from
      // spinning.
      if (!timerOk || timer.Wait() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
      // The increment stands last, so only ticks on the fallback during a refusal count: at 30
      // frames a second the 30th such tick tries the fast back end.
      if (s.fastRefusedForNow && SD_ActiveBackend() == ActiveCaptureBackend::kFallback &&
          ++ticksOnFallback >= retryTicks) {
        ticksOnFallback = 0;
        RetryRefusedFastBackend();
      }
      const TickPlan plan = PlanTick(s);
      if (plan == TickPlan::kNothing) continue;
      DataPacket* packet = nullptr;
      s.frameQueue->BeginWrite(&packet);
      // With no packet there is nothing to commit or cancel. The loop tests running again, which
      // SD_Stop_SampleDesktop clears before it stops the queue.
      if (!packet) continue;
      if (plan == TickPlan::kRepeat) {
        packet->captureStartTod = packet->captureEndTod = TimeOfDayMs();
        MarkRepeatFrame(*packet, s.picturesCommitted, s.videoClock.get());
        s.frameQueue->CommitWrite();
        continue;
      }
      const int result = SD_CaptureFrame(packet);
      if (result == kCaptureFrame) {
        // Skips, failures and repeats are not counted: after three pictures the following repeat
        // marks carry 3.
        ++s.picturesCommitted;
        s.frameQueue->CommitWrite();
      } else {
        s.frameQueue->CancelWrite();
        // PlanTick has already started the watch anew, so a change seen in this tick would
        // otherwise be forgotten and the next tick could repeat an outdated picture.
        E2S_RequestFullFrame();  // the next tick captures whole again
        if (result != kCaptureSkip) break;
      }
    }
    SD_ReleaseCaptureBackend();
  }
  s.converting = false;
  // Follows the back end's release, since the context it was created from points to this
  // conversion.
  s.conversion.Release();
  s.platform->CaptureThreadEnds();
  SD_EnableExtendScreen(false);  // nothing to do unless the run extended the desktop itself
  timer.Close();
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "SD Exit from SD_SampleDesktopThreadFunc\n");
}

}  // namespace

// Needs a stopped capture thread: the queue pointer and the clock are dropped here without a join.
void SD_Initialize() {
  CaptureLoopState& s = State();
  s.screenIndex = 0;
  s.frameQueue = nullptr;
  s.videoClock.reset();
  s.running = 0;
  s.stableCounter = 0;
  g_settings.drawCursorAtStart = 1;
  g_settings.extendedScreenRequest = -1;
  SD_InitializeExtendedScreen();
}

void GetScreenList(ScreenList& list) {
  list.rects.clear();
  // During a run its own platform answers, even if another has been installed since.
  std::shared_ptr<CapturePlatform> platform = State().platform ? State().platform : ActiveCapturePlatform();
  for (const ScreenRect& r : platform->MonitorRects()) {
    if (list.rects.size() == ScreenList::kMaxScreens) break;
    list.rects.push_back(r);
  }
  // Keeps the list from ending up empty; SD_PreInit_SampleDesktop takes an element without
  // checking.
  if (list.rects.empty()) list.rects.push_back(platform->DesktopRect());
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "GetScreenList(count(%d))\n", list.Count());
}

ScreenSize SD_PreInit_SampleDesktop(uint32_t frameRate) {
  CaptureLoopState& s = State();
  s.platform = ActiveCapturePlatform();
  s.extendedScreen = g_settings.extendedScreenRequest.load();
  s.frameRate = frameRate;
  s.drawCursor = g_settings.drawCursorAtStart.load();
  s.activeBackend = static_cast<int>(ActiveCaptureBackend::kNone);
  s.frameQueue = nullptr;
  s.convertTo = ScreenSize{0, 0};
  s.stableCounter = 0;
  s.videoClock = std::make_unique<PerfClock>();
  s.videoClock->Start();
  s.stableCounter = 1;  // display changes caused by the start of a run are not the user's
  // Extending comes before the screen list is read, so that a screen it adds can be chosen below.
  if (!SD_HasVirtualMonitorDevice() && s.extendedScreen == 1) SD_EnableExtendScreen(true);
  s.screenList = std::make_unique<ScreenList>();
  GetScreenList(*s.screenList);
  // The second screen needs both conditions: with two screens but a request of 0 or -1, screen 0
  // is captured.
  const int index = (s.screenList->rects.size() > 1 && s.extendedScreen == 1) ? 1 : 0;
  s.screenIndex = index;
  s.rect = s.screenList->rects[index];
  const ScreenSize size{s.rect.Width(), s.rect.Height()};
  TraceF("Extend enable:%d,screen idx(%d)(w=%d,h=%d)(%d,%d--%d,%d)\n", s.extendedScreen, index, size.width,
         size.height, s.rect.left, s.rect.top, s.rect.right, s.rect.bottom);
  return size;
}

void SD_BindFrameQueue(DataPacketQueue* frameQueue) { State().frameQueue = frameQueue; }

void SD_ConvertFramesTo(ScreenSize encodeSize, ScaledConversion choice) {
  State().convertTo = encodeSize;
  State().scaledConversion = choice;
}

void SD_Start_SampleDesktop() {
  CaptureLoopState& s = State();
  // A thread that has finished stays joinable until SD_Stop_SampleDesktop joins it, so each new
  // start needs a stop first; assigning over a joinable std::thread would terminate the program.
  if (s.thread.joinable() || !s.frameQueue) return;
  if (s.videoClock) s.videoClock->Start();
  s.running = 1;
  s.thread = std::thread(SampleDesktopThreadFunc);
}

void SD_Stop_SampleDesktop() {
  CaptureLoopState& s = State();
  // Cleared before the queue is stopped, so that the thread finds the loop condition false when it
  // returns from the queue.
  s.running = 0;
  if (s.frameQueue) s.frameQueue->Stop();
  if (s.thread.joinable()) s.thread.join();
}

void SD_ReleaseRun() {
  CaptureLoopState& s = State();
  s.videoClock.reset();
  s.screenList.reset();
  s.platform.reset();
}

bool SD_SelectCaptureBackend() {
  CaptureLoopState& s = State();
  if (!s.platform) s.platform = ActiveCapturePlatform();
  CaptureContext context{s.rect, s.drawCursor.load() != 0, s.videoClock.get(),
                         s.converting ? &s.conversion : nullptr};
  s.backend = s.platform->CreateFastBackend(context);
  if (s.backend && s.backend->Initialize()) {
    s.activeBackend = static_cast<int>(ActiveCaptureBackend::kFast);
    s.fastRefusedForNow = false;
    TraceF("%s\n", s.backend->Name());
    return true;
  }
  // Read now, because the next assignment destroys the fast back end.
  s.fastRefusedForNow = s.backend && s.backend->RefusedForNow();
  s.backend = s.platform->CreateFallbackBackend(context);
  if (s.backend && s.backend->Initialize()) {
    s.activeBackend = static_cast<int>(ActiveCaptureBackend::kFallback);
    TraceF("%s\n", s.backend->Name());
    return true;
  }
  // With a null back end SD_CaptureFrame reports kCaptureFailed, which makes the capture thread
  // select again.
  s.backend.reset();
  s.activeBackend = static_cast<int>(ActiveCaptureBackend::kNone);
  return false;
}

int SD_CaptureFrame(DataPacket* packet) {
  CaptureLoopState& s = State();
  packet->captureStartTod = TimeOfDayMs();
  const int result = s.backend ? s.backend->Capture(*packet) : kCaptureFailed;
  int counter = s.stableCounter.load();
  // A counter of 0 stays 0; from 1 it rises by one per call, failed captures included, and reaches
  // 125 after 124 calls. The exchange fails if the value has changed since the load, so a restart
  // by SD_MarkOwnDisplayChange from another thread is not overwritten.
  if (counter >= 1 && counter < kStableSettled) s.stableCounter.compare_exchange_strong(counter, counter + 1);
  packet->captureEndTod = TimeOfDayMs();
  return result;
}

bool SD_ScreenUnchanged() {
  CaptureLoopState& s = State();
  return s.backend && s.backend->ScreenUnchanged();
}

void SD_ReleaseCaptureBackend() {
  CaptureLoopState& s = State();
  if (s.backend) s.backend->Release();
  s.backend.reset();
  s.activeBackend = static_cast<int>(ActiveCaptureBackend::kNone);
}

bool SD_GetStableStatus() {
  const int counter = State().stableCounter.load();
  TraceF("SD_GetStableStatus:%d\n", counter);
  // 0 means no display change is being waited out; 1 to 124 count as unstable.
  return counter == 0 || counter >= kStableSettled;
}

void SD_MarkOwnDisplayChange() { State().stableCounter = 1; }
int SD_StableCounter() { return State().stableCounter.load(); }
int SD_ScreenIndex() { return State().screenIndex.load(); }
ScreenRect SD_CapturedRect() { return State().rect; }
bool SD_DrawCursor() { return State().drawCursor.load() != 0; }
ActiveCaptureBackend SD_ActiveBackend() { return static_cast<ActiveCaptureBackend>(State().activeBackend.load()); }
const PerfClock* SD_VideoClock() { return State().videoClock.get(); }

}  // namespace castora
