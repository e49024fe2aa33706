/*
 * Starts and stops the player for one host and takes the window's events. Start opens the touch
 * channel, finds or creates the window, then makes queue, presenter and thread; Stop ends the
 * thread before it sets the queue aside, and keeps window and presenter for the next start.
 * Touches go from the window to the session as frames, without passing through the player. The
 * free functions work on one shared instance.
 */
#include "reverse/reverse_mirror_service.h"

#include "platform/event_poster.h"
#include "platform/time_of_day.h"
#include "platform/trace.h"
#include "reverse/rev_touch.h"
#include "reverse/reverse_mirror_service_impl.h"
#include "reverse/reverse_touch_link.h"
#include "session/data_packet_queue.h"
#include "shell/process_state.h"

namespace castora {

// A std::thread destroyed while joinable ends the process, so the player is joined first.
ReverseMirrorService::~ReverseMirrorService() { Stop(); }

bool ReverseMirrorService::Start() {
  TraceF("Start_ReverseMirror_Service\n");
  // A failed touch channel is only traced; the start goes on without it.
  if (host_.session && !host_.session->OpenReverseTouch())
    CASTORA_TRACE_IF(g_trace.avDataSender, "create revtouch socket failed\n");

  // A window kept from an earlier start keeps its variant, even if g_autorevm.Enable has changed.
  if (!window_ && host_.ui) {
    PlayerWindowVariant variant = g_autorevm.Enable.load() ? PlayerWindowVariant::kFullScreen
                                                           : PlayerWindowVariant::kWindowed;
    window_ = host_.ui->CreatePlayerWindow(variant, this);
  }
  player_.SetWindow(window_);

  if (queue_) return Running();
  if (!host_.ui) return false;
  stoppedQueue_.reset();
  queue_ = std::make_unique<DataPacketQueue>(kReverseMirrorQueuePackets);
  player_.queue = queue_.get();
  player_.mainDialog = host_.mainDialog;

  if (!Running()) {
    if (!player_.presenter) player_.presenter = host_.ui->CreateDisplay();
    player_.desktop = host_.ui->DesktopSize();
    if (thread_.joinable()) thread_.join();  // a player that ended by itself
    // Set before the thread exists: its loop tests the flag before the first packet and would end
    // at once on 0.
    player_.running.store(1, std::memory_order_release);
    thread_ = std::thread(PlayerVideoFun, &player_);
  }
  return true;
}

void ReverseMirrorService::Stop() {
  TraceF("Stop_ReverseMirror_Service\n");
  if (Running()) {
    if (window_) window_->Hide();
    player_.running.store(0, std::memory_order_release);
  }
  if (queue_) queue_->Stop();  // also releases a writer waiting on a player that ended by itself
  // The player reads from the queue until it ends, so the queue is set aside only after the join.
  if (thread_.joinable()) thread_.join();
  player_.queue = nullptr;
  if (queue_) stoppedQueue_ = std::move(queue_);
  if (host_.session) host_.session->CloseReverseTouch();
}

void ReverseMirrorService::OnPlayerWindowDestroyed(PlayerWindow* window) {
  // A late report from an older window must not drop its successor.
  if (window_.get() == window) window_.reset();
  if (host_.mainDialog) host_.mainDialog->Post(WM_COMMAND_MESSAGE, kConnectButtonId, 0);
}

void ReverseMirrorService::OnPlayerTouch(int action, double x, double y, int clientWidth, int clientHeight) {
  RevTouchFrame frame =
      BuildRevTouchFrame(static_cast<uint8_t>(action), x, y, clientWidth, clientHeight, TimeOfDayMs());
  if (host_.session) host_.session->SendReverseTouch(frame.data(), frame.size());
}

namespace {
ReverseMirrorService& Service() {
  static ReverseMirrorService service;
  return service;
}
}  // namespace

void ReverseMirror_SetHost(const ReverseMirrorHost& host) { Service().SetHost(host); }
void ReverseMirror_SetSession(ReverseTouchLink* session) { Service().SetSession(session); }
bool Start_ReverseMirror_Service() { return Service().Start(); }
void Stop_ReverseMirror_Service() { Service().Stop(); }
DataPacketQueue* ReverseMirror_Queue() { return Service().Queue(); }

void ReverseMirror_CloseWindow() {
  std::shared_ptr<PlayerWindow> window = Service().Window();
  if (window && window->Exists()) window->Close();
}

}  // namespace castora
