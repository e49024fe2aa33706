#pragma once
// One XCB connection to the X display named by DISPLAY and the RandR steps the extended
// screen needs: find an output, switch it on with a mode of our own right of the
// desktop (growing the screen), switch it off again (giving the screen its size back),
// and undo what an ended Castora left switched on. XCB reports errors per request, so
// nothing here touches the process-wide Xlib error handlers of the host program.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/randr/display_change_record.h"

namespace castora {

// A video mode: sizes in pixels and lines, clock in Hz.
struct ModeTiming {
  uint32_t pixelClockHz = 0;
  uint16_t width = 0, hsyncStart = 0, hsyncEnd = 0, htotal = 0;
  uint16_t height = 0, vsyncStart = 0, vsyncEnd = 0, vtotal = 0;
  bool hsyncPositive = false;
  bool vsyncPositive = false;
};

struct OutputRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Outcome of a RandR step: 0 or an errno value (ENOTSUP no RandR 1.2, ENOENT no such
// output, EBUSY no free CRTC, EINVAL/EACCES refused by the server, ERANGE the screen
// cannot grow, EIO the server is gone), and the X error code when the server sent one.
struct RandrStatus {
  int error = 0;
  uint8_t xError = 0;
  bool Ok() const { return error == 0; }
};

class RandrDisplay {
 public:
  RandrDisplay() = default;
  ~RandrDisplay();
  RandrDisplay(const RandrDisplay&) = delete;
  RandrDisplay& operator=(const RandrDisplay&) = delete;

  // Connects to DISPLAY and checks for RandR 1.2 or later.
  RandrStatus Open();
  bool Alive() const;
  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t Root() const { return root_; }
  const std::string& DisplayName() const { return displayName_; }

  // A panel-less output that takes added modes (DUMMYn, VIRTUALn), switched off, with
  // a free CRTC it can use.
  std::optional<std::string> FindFreeVirtualOutput();
  // An output with a monitor attached but switched off, with a free CRTC.
  std::optional<std::string> FindInactiveConnectedOutput();
  // The rectangle an active output shows; none when it is off or absent.
  std::optional<OutputRect> ActiveOutputRect(const std::string& output);
  int ActiveOutputCount();

  // Adds the mode (named modeName) to the output and switches it on right of the
  // desktop, top-aligned with the primary output, growing the screen as needed. The
  // change is written down in held (when given; with what is needed to undo) before
  // anything is changed and removed again when the switch fails; *record tells it.
  RandrStatus SwitchOn(const std::string& output, const ModeTiming& timing, const std::string& modeName,
                       HeldDisplayChangeRecord* held, DisplayChangeRecord* record);
  // Undoes a SwitchOn: the output off (only while it shows the recorded mode), the mode
  // deleted, the screen given its recorded size back when everything still on fits.
  // ENOENT when the recorded mode is not on the output.
  RandrStatus SwitchOff(const DisplayChangeRecord& record);
  // Undoes the changes whose owners ended without undoing them, on this display, as far
  // as they are Castora's own: a record whose mode is not a name Castora gives its owner
  // changes nothing, and an output is switched off only while it shows that mode.
  void RemoveLeftovers();

 private:
  struct Resources;
  bool LoadResources(Resources* resources, bool probe = false);
  RandrStatus SetScreenSize(int width, int height, int widthMm, int heightMm);
  RandrStatus FitScreen(const DisplayChangeRecord& record);
  RandrStatus Lost();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::string displayName_;
};

}  // namespace castora
