#pragma once
// The reverse-mirror player: one object per process, driven by PlayerVideoFun on a
// thread of its own. It takes the receiver's H.264 units from the reverse-mirror
// queue, decodes them, converts each picture to RGB24 and shows it in the player window.
#include <atomic>
#include <memory>
#include <mutex>

#include "reverse/my_openh264_decoder.h"
#include "reverse/player_window.h"
#include "reverse/rgb24_converter.h"

namespace castora {

class DataPacketQueue;
class EventPoster;

class ReverseMirrorPlayer {
 public:
  ReverseMirrorPlayer() = default;
  ReverseMirrorPlayer(const ReverseMirrorPlayer&) = delete;
  ReverseMirrorPlayer& operator=(const ReverseMirrorPlayer&) = delete;

  MyOpenH264Decoder decoder;
  std::unique_ptr<PlayerDisplay> presenter;  // never null while the thread runs
  Rgb24Converter rgb;
  int pictureWidth = 0;
  int pictureHeight = 0;
  PlayerSize desktop;  // read before the thread starts
  bool firstPicture = true;  // until the first picture of a run is shown
  std::atomic<int> running{0};
  DataPacketQueue* queue = nullptr;   // not owned
  EventPoster* mainDialog = nullptr;  // receives 2029

  // The window may be replaced on the user-interface thread while the player runs.
  void SetWindow(std::shared_ptr<PlayerWindow> window);
  std::shared_ptr<PlayerWindow> Window() const;

 private:
  mutable std::mutex windowMutex_;
  std::shared_ptr<PlayerWindow> window_;
};

// The player thread's body: PlayerStartRun, then PlayerTakeUnit for each packet of the
// queue while running, then PlayerEndRun and the "player ended" event.
void PlayerVideoFun(ReverseMirrorPlayer* player);

// The thread's steps, without the thread and the queue (the presenter must be set):
// a run opens the decoder and starts without a picture size;
void PlayerStartRun(ReverseMirrorPlayer* player);
// one unit of the receiver's stream is decoded and, when it completes a picture,
// converted and shown; a picture of a new size first gets a new buffer, placement and
// presenter (a size the player cannot take leaves its pictures undrawn);
void PlayerTakeUnit(ReverseMirrorPlayer* player, const uint8_t* data, uint32_t length);
// the end of a run closes the decoder and releases the picture buffer and presenter.
void PlayerEndRun(ReverseMirrorPlayer* player);

}  // namespace castora
