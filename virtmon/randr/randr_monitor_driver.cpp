/*
 * Carries out the monitor requests by switching a RandR output on and off. Plugging works on
 * control_ under lock_, while waiting and copying go through picture_, which has a connection of
 * its own. PlugIn fills record_, from which WaitEvent takes the output's name and PlugOut learns
 * what to undo.
 */
#include "virtmon/randr/randr_monitor_driver.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "virtmon/edid.h"

namespace castora::virtmon {
namespace {

constexpr const char* kRecordTag = "virtmon";

// The interlaced flag has no counterpart here; PreferredTiming answers none for such a timing.
ModeTiming ToModeTiming(const DetailedTiming& d) {
  ModeTiming t;
  t.pixelClockHz = d.pixelClockHz;
  t.width = d.width;
  t.hsyncStart = d.hsyncStart;
  t.hsyncEnd = d.hsyncEnd;
  t.htotal = d.htotal;
  t.height = d.height;
  t.vsyncStart = d.vsyncStart;
  t.vsyncEnd = d.vsyncEnd;
  t.vtotal = d.vtotal;
  t.hsyncPositive = d.hsyncPositive;
  t.vsyncPositive = d.vsyncPositive;
  return t;
}

// A mode name no other process uses: "virtmon-<pid>-<width>x<height>".
std::string ModeName(const DetailedTiming& d) {
  return OwnModeName(kVirtualMonitorModeKind, getpid(), d.width, d.height);
}

}  // namespace

RandrMonitorDriver::RandrMonitorDriver() : heldRecord_(kRecordTag) {}

int RandrMonitorDriver::Open() {
  std::lock_guard<std::mutex> guard(lock_);
  auto display = std::make_unique<RandrDisplay>();
  const RandrStatus opened = display->Open();
  if (!opened.Ok()) return opened.error;
  display->RemoveLeftovers();  // what a Castora that was killed left switched on
  // Only a test that an output exists; PlugIn searches again, since it may be taken by then.
  if (!display->FindFreeVirtualOutput()) return ENOENT;
  // Set last, so after a failed first Open the other requests still answer EBADF.
  control_ = std::move(display);
  return 0;
}

int RandrMonitorDriver::PlugIn(const uint8_t* edid, size_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!control_) return EBADF;
  if (!control_->Alive()) return EIO;
  if (plugged_) return EBUSY;
  const std::optional<DetailedTiming> timing = PreferredTiming(edid, size);
  if (!timing) return EINVAL;
  const std::optional<std::string> output = control_->FindFreeVirtualOutput();
  if (!output) return control_->Alive() ? ENOENT : EIO;
  const RandrStatus status =
      control_->SwitchOn(*output, ToModeTiming(*timing), ModeName(*timing), &heldRecord_, &record_);
  if (!status.Ok()) return status.error;
  // Set only once the output is on, so a failed PlugIn can simply be repeated.
  plugged_ = true;
  return 0;
}

int RandrMonitorDriver::PlugOut() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!control_) return EBADF;
  if (!plugged_) return ENODEV;
  if (!control_->Alive()) return EIO;  // the record stays for the next start
  const RandrStatus status = control_->SwitchOff(record_);
  // Cleared whatever SwitchOff answered: its error is still returned, but a second PlugOut gets
  // ENODEV and a new PlugIn may run.
  plugged_ = false;
  heldRecord_.Remove();
  return status.error;
}

// Returns a copy taken under the lock, so the wait can go on using the name after letting the lock
// go.
std::string RandrMonitorDriver::PluggedOutput() {
  std::lock_guard<std::mutex> guard(lock_);
  return plugged_ ? record_.output : std::string();
}

int RandrMonitorDriver::WaitEvent(PictureEventRecord* event, bool* started) {
  *started = false;
  const std::string output = PluggedOutput();
  if (output.empty()) return control_ ? ENODEV : EBADF;
  // Blocks without lock_; holding it would keep PlugOut waiting until the next picture event.
  return picture_.Wait(output, event, started);
}

void RandrMonitorDriver::CancelWait() { picture_.Cancel(); }

int RandrMonitorDriver::CopyPictureToSection(SurfaceSection& section) { return picture_.CopyToSection(section); }

std::unique_ptr<MonitorDriver> CreatePlatformMonitorDriver() { return std::make_unique<RandrMonitorDriver>(); }

}  // namespace castora::virtmon
