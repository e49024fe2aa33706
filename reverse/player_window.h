#pragma once
// What the reverse-mirror player needs of the windowing side: the player window as the
// player thread drives it, the presenter that draws into it, the factory that creates
// both on the user-interface thread, and the callbacks the window makes when the user
// acts on it. The Qt/OpenGL forms live in reverse/qt/.
#include <cstdint>
#include <memory>

namespace castora {

// A window rectangle in desktop pixels; right and bottom are exclusive edges.
struct PlayerRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PlayerRect&) const = default;
};

struct PlayerSize {
  int width = 0;
  int height = 0;
  bool operator==(const PlayerSize&) const = default;
};

enum class PlayerWindowVariant {
  kWindowed,    // captioned, sizeable; mouse input goes back to the receiver as touches
  kFullScreen,  // borderless; a click closes it
};

// The player window as seen from any thread. Every call is safe from the player thread:
// the window itself belongs to the user-interface thread, and calls made after the user
// has closed it do nothing.
class PlayerWindow {
 public:
  virtual ~PlayerWindow() = default;
  virtual PlayerWindowVariant Variant() const = 0;
  // Full-screen variant: sets the normal rectangle while the window stays hidden.
  virtual void SetPlacementHidden(const PlayerRect& normal) = 0;
  // Windowed variant: moves the window to the top-most layer without activating it.
  virtual void MoveTopMost(const PlayerRect& rect) = 0;
  // Shows the window and brings it to the foreground.
  virtual void ShowInForeground() = 0;
  virtual void Hide() = 0;
  // Closes the window as its close box does (the session then ends); nothing once it is gone.
  virtual void Close() = 0;
  // False once the user has closed (destroyed) the window.
  virtual bool Exists() const = 0;
};

// Results of the presenter's steps. The player goes on after a failed step: the next
// picture tries again.
enum class PresenterResult : int { kOk = 0, kFailed = -1 };

// The presenter: draws one RGB picture as a textured quad into the player window.
// Used by the player thread only.
class PlayerDisplay {
 public:
  virtual ~PlayerDisplay() = default;
  virtual PresenterResult Init(std::shared_ptr<PlayerWindow> window, uint32_t width, uint32_t height) = 0;
  virtual PresenterResult CreateTexture() = 0;
  virtual void CreateQuad() = 0;
  // rgb: height rows of width * 3 bytes (R, G, B); null paints the picture opaque black.
  virtual PresenterResult UploadRGB(const uint8_t* rgb) = 0;
  virtual PresenterResult Render() = 0;
  virtual void ReleaseAll() = 0;
};

// What the player window reports, on the user-interface thread.
class PlayerWindowEvents {
 public:
  virtual ~PlayerWindowEvents() = default;
  // The window has been destroyed by the user (close box, click, Enter, Escape).
  virtual void OnPlayerWindowDestroyed(PlayerWindow* window) = 0;
  // Windowed variant: a press, release or pressed move at client coordinates x, y of a
  // client area (where the picture is drawn) of clientWidth x clientHeight.
  virtual void OnPlayerTouch(int action, double x, double y, int clientWidth, int clientHeight) = 0;
};

// Creates the windows and presenters of the player. Calls come from the
// user-interface thread, except CreateDisplay, which may come from any thread.
class PlayerUiFactory {
 public:
  virtual ~PlayerUiFactory() = default;
  virtual std::shared_ptr<PlayerWindow> CreatePlayerWindow(PlayerWindowVariant variant,
                                                           PlayerWindowEvents* events) = 0;
  virtual std::unique_ptr<PlayerDisplay> CreateDisplay() = 0;
  // Size of the desktop window (the primary screen).
  virtual PlayerSize DesktopSize() = 0;
};

}  // namespace castora
