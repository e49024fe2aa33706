#pragma once
// The display layout the extended screen changes when no virtual monitor is at hand:
// extend the desktop onto a second display that is attached but switched off, and go
// back to the internal display only by switching off what the program switched on. The
// program installs its system's form at start (RandR on X11, the display configuration
// on Windows); tests install their own.
// Without one there is no second display to switch on.
#include <memory>

namespace castora {

// Results of a layout change, numbered as the system's error codes.
// Other system codes pass through as they are.
enum class TopologyResult : int {
  kSuccess = 0,
  kAccessDenied = 5,
  kGenFailure = 31,
  kNotSupported = 50,
  kInvalidParameter = 87,
  kBadConfiguration = 1610,
};

class DisplayTopology {
 public:
  virtual ~DisplayTopology() = default;
  // A panel-less output that can carry a virtual monitor exists.
  virtual bool VirtualOutputAvailable() = 0;
  // Undoes the layout changes of programs that ended without undoing them.
  virtual void RemoveLeftovers() = 0;
  // Switches a second display on at the given size, right of the primary one.
  [[nodiscard]] virtual TopologyResult Extend(int width, int height) = 0;
  // Switches off the display Extend switched on.
  [[nodiscard]] virtual TopologyResult InternalOnly() = 0;
  // Extends the desktop onto every screen attached now (a virtual monitor just plugged in).
  [[nodiscard]] virtual TopologyResult ExtendOntoAttached() = 0;
  // Applies the current layout again and keeps it as the one to use from now on, with the
  // extended display's picture at width x height (0 x 0: every size as it is).
  [[nodiscard]] virtual TopologyResult ReapplyLayout(int width, int height) = 0;
  // At least two displays are on and one of them was switched on by Extend.
  virtual bool ForcedTargetActive() = 0;
};

// The installed layout, or one that offers nothing (never null).
std::shared_ptr<DisplayTopology> ActiveDisplayTopology();
// Null removes the installed layout.
void SetDisplayTopology(std::shared_ptr<DisplayTopology> topology);

}  // namespace castora
