/*
 * Runs the player thread: each packet from the queue is decoded, and a completed picture is
 * converted to RGB, uploaded and rendered. A picture of the current size takes the short path in
 * ShowPicture; a first or differently sized one goes through StartPictureSize, which sets up
 * buffer, placement and presenter again. The thread works on the picture state and presenter
 * without a lock; the window handle, which another thread may replace, has one, and the running
 * flag is atomic.
 */
#include "reverse/reverse_mirror_player.h"

#include <chrono>
#include <thread>

#include "platform/event_poster.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "reverse/player_placement.h"
#include "session/data_packet_queue.h"

namespace castora {
namespace {

constexpr uintptr_t kPictureOnScreen = 0;
constexpr uintptr_t kPlayerEnded = 1;

void PostToMainDialog(ReverseMirrorPlayer* player, uintptr_t event) {
  if (player->mainDialog) player->mainDialog->Post(WM_EVENT_REVPLAYER, event, 0);
}

// The full-screen placement uses the picture size, so pictureWidth and pictureHeight must be set
// before this call; the windowed one needs only the desktop.
void PlaceWindow(ReverseMirrorPlayer* player, PlayerWindow* window) {
  if (!window) return;
  if (window->Variant() == PlayerWindowVariant::kFullScreen)
    window->SetPlacementHidden(
        FullScreenPlacement(player->desktop, player->pictureWidth, player->pictureHeight));
  else
    window->MoveTopMost(WindowedPlacement(player->desktop));
}

// First picture, or a picture of a new size: a fresh buffer, scaler, placement and
// presenter, then the picture, the window and the event.
void StartPictureSize(ReverseMirrorPlayer* player, const DecodedPicture& picture, bool first) {
  if (!first) {
    TraceF("Reset\n");
    player->rgb.Release();
    player->presenter->ReleaseAll();
  }
  // The size is recorded before Prepare can refuse it: further pictures of that size then count as
  // known and are dropped in ShowPicture instead of coming here again.
  player->pictureWidth = picture.width;
  player->pictureHeight = picture.height;
  TraceF("decoder w=%d,h=%d\n\n", picture.width, picture.height);
  if (!player->rgb.Prepare(picture.width, picture.height)) {
    TraceF("picture size %dx%d not supported\n", picture.width, picture.height);
    return;
  }
  // One reference serves the whole function, even if SetWindow replaces the window meanwhile.
  std::shared_ptr<PlayerWindow> window = player->Window();
  PlaceWindow(player, window.get());
  player->rgb.Convert(picture);
  player->presenter->Init(window, static_cast<uint32_t>(picture.width),
                          static_cast<uint32_t>(picture.height));
  player->presenter->CreateTexture();
  player->presenter->CreateQuad();
  player->presenter->UploadRGB(player->rgb.Rgb());
  player->presenter->Render();
  if (window) window->ShowInForeground();
  PostToMainDialog(player, kPictureOnScreen);
}

void ShowPicture(ReverseMirrorPlayer* player, const DecodedPicture& picture) {
  bool sameSize = picture.width == player->pictureWidth && picture.height == player->pictureHeight;
  if (!player->firstPicture && sameSize) {
    // A size the player could not take stays without buffer; its pictures are dropped.
    if (!player->rgb.HasBuffer()) return;
    player->rgb.Convert(picture);
    player->presenter->UploadRGB(player->rgb.Rgb());
    player->presenter->Render();
    return;
  }
  StartPictureSize(player, picture, player->firstPicture);
  player->firstPicture = false;
}

}  // namespace

void ReverseMirrorPlayer::SetWindow(std::shared_ptr<PlayerWindow> window) {
  std::lock_guard<std::mutex> lock(windowMutex_);
  window_ = std::move(window);
}

std::shared_ptr<PlayerWindow> ReverseMirrorPlayer::Window() const {
  std::lock_guard<std::mutex> lock(windowMutex_);
  return window_;
}

void PlayerStartRun(ReverseMirrorPlayer* player) {
  player->decoder.Open();
  player->firstPicture = true;
  player->rgb.Release();
  player->pictureWidth = player->pictureHeight = 0;
}

void PlayerTakeUnit(ReverseMirrorPlayer* player, const uint8_t* data, uint32_t length) {
  DecodedPicture picture;
  if (player->decoder.Decode(data, length, &picture)) ShowPicture(player, picture);
}

void PlayerEndRun(ReverseMirrorPlayer* player) {
  player->decoder.Close();
  player->rgb.Release();
  // The OpenGL context is used by the player thread only, so it is released here and not by
  // whoever stops the run.
  player->presenter->ReleaseAll();
}

void PlayerVideoFun(ReverseMirrorPlayer* player) {
  TraceF("start of PlayerVideoFun thread\n");
  if (!player->queue || !player->presenter) return;
  PlayerStartRun(player);

  while (player->running.load(std::memory_order_acquire)) {
    DataPacket* packet = nullptr;
    player->queue->BeginRead(&packet);
    if (!packet) {
      TraceF("A failed to get data from video queue.\n");
      // Without new data the last picture is drawn again, provided the current size has a buffer.
      if (player->rgb.HasBuffer()) player->presenter->Render();
    } else {
      PlayerTakeUnit(player, packet->data, packet->length);
      player->queue->EndRead();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  PlayerEndRun(player);
  // Posted after the release, so decoder and presenter are already down when the dialog hears of
  // it.
  PostToMainDialog(player, kPlayerEnded);
  TraceF("Video player exit.\n");
}

}  // namespace castora
