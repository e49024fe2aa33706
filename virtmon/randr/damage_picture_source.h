#pragma once
// Picture events and copies for the virtual monitor, on a connection of their own (used
// only by the thread that waits): XDamage on the root window tells when something inside
// the monitor's rectangle was drawn, RandR notices tell size changes, and MIT-SHM copies
// the rectangle straight into the shared section. An eventfd ends a wait from another
// thread.
#include <xcb/xcb.h>

#include <string>

#include "platform/randr/randr_display.h"
#include "virtmon/monitor_driver.h"
#include "virtmon/surface_section.h"

namespace castora::virtmon {

class DamagePictureSource {
 public:
  DamagePictureSource();
  ~DamagePictureSource();
  DamagePictureSource(const DamagePictureSource&) = delete;
  DamagePictureSource& operator=(const DamagePictureSource&) = delete;

  // Waits for the next picture of the output's rectangle (see MonitorDriver::WaitEvent).
  int Wait(const std::string& output, PictureEventRecord* event, bool* started);
  void Cancel();
  // Copies the rectangle of the last event into the section (through the descriptor the
  // section hands out, never by its name), then shares it by name.
  int CopyToSection(SurfaceSection& section);

 private:
  int Connect();
  bool TakeCancel();
  // Reads the queued events: true when the monitor's rectangle was drawn on; *resized
  // when the screen layout changed.
  void DrainEvents(bool* damaged, bool* layoutChanged);
  void Report(uint8_t flags, PictureEventRecord* event) const;

  RandrDisplay display_;
  bool connected_ = false;
  uint32_t damage_ = 0;
  uint8_t damageEventBase_ = 0;
  uint8_t randrEventBase_ = 0;
  int cancelFd_ = -1;
  OutputRect rect_;
  bool reported_ = false;
};

}  // namespace castora::virtmon
