#pragma once
// The two player windows on Qt: a QWindow with an OpenGL surface that belongs to the
// user-interface thread, and the thread-safe handle through which the player thread
// places, shows and draws into it. Closing the window destroys it; the handle then
// reports that the window no longer exists and every later call does nothing.
#include <QWindow>
#include <atomic>
#include <memory>
#include <mutex>

#include "reverse/player_window.h"

namespace castora {

class QtPlayerWindow;

class QtPlayerWindowLink : public PlayerWindow {
 public:
  explicit QtPlayerWindowLink(PlayerWindowVariant variant) : variant_(variant) {}
  ~QtPlayerWindowLink() override;

  PlayerWindowVariant Variant() const override { return variant_; }
  void SetPlacementHidden(const PlayerRect& normal) override;
  void MoveTopMost(const PlayerRect& rect) override;
  void ShowInForeground() override;
  void Hide() override;
  void Close() override;
  bool Exists() const override;

  // For the presenter: while the surface lock is held the window (or null once it is
  // destroyed) stays as it is.
  std::mutex& SurfaceMutex() const { return surfaceMutex_; }
  QtPlayerWindow* WindowLocked() const { return window_; }
  // Client size in device pixels and whether the window is exposed; kept by the window.
  int ClientWidth() const { return clientWidth_.load(); }
  int ClientHeight() const { return clientHeight_.load(); }
  bool Exposed() const { return exposed_.load(); }

  // The window's side (user-interface thread).
  void Attach(QtPlayerWindow* window);
  void Detach();
  void SetClientSize(int width, int height);
  void SetExposed(bool exposed) { exposed_.store(exposed); }

 private:
  template <typename F>
  void OnWindowThread(F&& action);

  const PlayerWindowVariant variant_;
  mutable std::mutex surfaceMutex_;
  QtPlayerWindow* window_ = nullptr;
  std::atomic<int> clientWidth_{0};
  std::atomic<int> clientHeight_{0};
  std::atomic<bool> exposed_{false};
};

class QtPlayerWindow : public QWindow {
 public:
  QtPlayerWindow(PlayerWindowVariant variant, PlayerWindowEvents* events,
                 std::shared_ptr<QtPlayerWindowLink> link);
  ~QtPlayerWindow() override;

  PlayerWindowVariant Variant() const { return variant_; }
  // Destroys the window as its close box does (also used by tests).
  void DestroyPlayerWindow();
  void ForgetEvents() { events_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;

 private:
  void SendTouch(int action, QMouseEvent* event);

  const PlayerWindowVariant variant_;
  PlayerWindowEvents* events_;
  std::weak_ptr<QtPlayerWindowLink> link_;  // the handle owns the window, not the reverse
  bool destroyed_ = false;
};

}  // namespace castora
