#pragma once
// The two player windows on Win32: modeless dialogs (templates 133 and 145) that belong
// to the user-interface thread, and the thread-safe handle through which the player
// thread places, shows and draws into them. The handle's requests are posted to the
// window and carried out on its own thread, so the player thread never waits for the
// user-interface thread (which may be joining it). Once the window is destroyed the
// handle reports that it no longer exists and every later call does nothing.
#include <windows.h>

#include <memory>
#include <mutex>

#include "reverse/player_window.h"

namespace castora {

class WinPlayerWindow : public PlayerWindow {
 public:
  // Creates the window of the variant on the calling (user-interface) thread; Exists()
  // is false when that fails. events may be null.
  static std::shared_ptr<WinPlayerWindow> Create(PlayerWindowVariant variant, PlayerWindowEvents* events);

  explicit WinPlayerWindow(PlayerWindowVariant variant) : variant_(variant) {}
  // Destroys a window that still exists, without reporting it to its events.
  ~WinPlayerWindow() override;

  PlayerWindowVariant Variant() const override { return variant_; }
  void SetPlacementHidden(const PlayerRect& normal) override;
  void MoveTopMost(const PlayerRect& rect) override;
  void ShowInForeground() override;
  void Hide() override;
  void Close() override;
  bool Exists() const override;

  // The window, or null once it is destroyed.
  HWND Handle() const;

  // The window's side (user-interface thread).
  void Attach(HWND window);
  void Detach();
  PlayerRect RequestedRect() const;

 private:
  void PostRequest(UINT message, const PlayerRect* rect = nullptr);

  const PlayerWindowVariant variant_;
  mutable std::mutex mutex_;
  HWND window_ = nullptr;
  PlayerRect requested_;  // of the last placement request
};

}  // namespace castora
