#pragma once
// The virtual monitor as a RandR output: a panel-less output that takes added modes
// (DUMMYn of the dummy video driver, VIRTUALn of several GPU drivers) is switched on
// with the EDID's preferred timing right of the desktop, and switched off again.
#include <memory>
#include <mutex>
#include <string>

#include "platform/randr/randr_display.h"
#include "virtmon/monitor_driver.h"
#include "virtmon/randr/damage_picture_source.h"

namespace castora::virtmon {

class RandrMonitorDriver : public MonitorDriver {
 public:
  RandrMonitorDriver();
  int Open() override;
  int PlugIn(const uint8_t* edid, size_t size) override;
  int WaitEvent(PictureEventRecord* event, bool* started) override;
  void CancelWait() override;
  int CopyPictureToSection(SurfaceSection& section) override;
  int PlugOut() override;

 private:
  std::string PluggedOutput();

  std::mutex lock_;  // plugging runs on the host's threads, the wait on its own
  std::unique_ptr<RandrDisplay> control_;
  bool plugged_ = false;
  DisplayChangeRecord record_;
  HeldDisplayChangeRecord heldRecord_;
  DamagePictureSource picture_;
};

}  // namespace castora::virtmon
