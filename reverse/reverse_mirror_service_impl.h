#pragma once
// The reverse-mirror service as an object: the process-wide functions of
// reverse_mirror_service.h work on one instance; tests may make their own.
#include <memory>
#include <thread>

#include "reverse/player_window.h"
#include "reverse/reverse_mirror_player.h"
#include "reverse/reverse_mirror_service.h"

namespace castora {

class ReverseMirrorService : public PlayerWindowEvents {
 public:
  ReverseMirrorService() = default;
  ~ReverseMirrorService() override;
  ReverseMirrorService(const ReverseMirrorService&) = delete;
  ReverseMirrorService& operator=(const ReverseMirrorService&) = delete;

  void SetHost(const ReverseMirrorHost& host) { host_ = host; }
  void SetSession(ReverseTouchLink* session) { host_.session = session; }

  bool Start();
  void Stop();
  DataPacketQueue* Queue() const { return queue_.get(); }
  // The player-window record: the window while it exists, else null.
  std::shared_ptr<PlayerWindow> Window() const { return window_; }
  bool Running() const { return player_.running.load(std::memory_order_acquire) != 0; }

  // PlayerWindowEvents (user-interface thread).
  void OnPlayerWindowDestroyed(PlayerWindow* window) override;
  void OnPlayerTouch(int action, double x, double y, int clientWidth, int clientHeight) override;

 private:
  ReverseMirrorHost host_;
  ReverseMirrorPlayer player_;
  std::unique_ptr<DataPacketQueue> queue_;
  // The queue of the last run, stopped: its writer (the session's reader) may still be
  // on its way out of it when Stop returns, so it is freed only at the next Start.
  std::unique_ptr<DataPacketQueue> stoppedQueue_;
  std::thread thread_;
  std::shared_ptr<PlayerWindow> window_;
};

}  // namespace castora
