/*
 * Extends the desktop by switching on a connected but inactive RandR output, and switches that
 * output off again. Calls that need the server open a RandrDisplay of their own, so between calls
 * only the change records remain. Extend fills switchedOn_, and InternalOnly and
 * ForcedTargetActive work from it, so neither of them touches or reports an output that was not
 * switched on through this object. RandR failures come back as errno values and are translated
 * into TopologyResult.
 */
#include "capture/x11/x11_display_topology.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include "platform/randr/randr_display.h"

namespace castora {
namespace {

constexpr const char* kRecordTag = "extend";
// A common 60 Hz timing for 1366 x 768 (85.5 MHz).
constexpr ModeTiming k1366x768{85500000, 1366, 1436, 1579, 1792, 768, 771, 774, 798, true, true};

// Several errno values share kBadConfiguration, and one not listed here becomes kGenFailure.
TopologyResult ResultFor(const RandrStatus& status) {
  switch (status.error) {
    case 0: return TopologyResult::kSuccess;
    case EACCES: return TopologyResult::kAccessDenied;
    case ENOTSUP: return TopologyResult::kNotSupported;
    case EINVAL: return TopologyResult::kInvalidParameter;
    case ENOENT:
    case EBUSY:
    case ERANGE: return TopologyResult::kBadConfiguration;
    default: return TopologyResult::kGenFailure;
  }
}

// The timing for a requested size: the usual one for 1366 x 768, else the same blanking.
ModeTiming TimingFor(int width, int height) {
  if (width == k1366x768.width && height == k1366x768.height) return k1366x768;
  ModeTiming t = k1366x768;
  // Blanking is what the totals add to the visible size: 1792 - 1366 = 426 columns and 798 - 768 =
  // 30 lines. For 1920 x 1080 the totals become 2346 and 1110, with horizontal sync from 1990 to
  // 2133 and vertical sync from 1083 to 1086.
  const int hBlank = k1366x768.htotal - k1366x768.width;
  const int vBlank = k1366x768.vtotal - k1366x768.height;
  t.width = static_cast<uint16_t>(width);
  t.hsyncStart = static_cast<uint16_t>(width + (k1366x768.hsyncStart - k1366x768.width));
  t.hsyncEnd = static_cast<uint16_t>(width + (k1366x768.hsyncEnd - k1366x768.width));
  t.htotal = static_cast<uint16_t>(width + hBlank);
  t.height = static_cast<uint16_t>(height);
  t.vsyncStart = static_cast<uint16_t>(height + (k1366x768.vsyncStart - k1366x768.height));
  t.vsyncEnd = static_cast<uint16_t>(height + (k1366x768.vsyncEnd - k1366x768.height));
  t.vtotal = static_cast<uint16_t>(height + vBlank);
  return t;
}

class X11DisplayTopology : public DisplayTopology {
 public:
  bool VirtualOutputAvailable() override {
    RandrDisplay display;
    return display.Open().Ok() && display.FindFreeVirtualOutput().has_value();
  }

  // Takes no lock, since it works on a local RandrDisplay and leaves the members alone.
  void RemoveLeftovers() override {
    RandrDisplay display;
    if (display.Open().Ok()) display.RemoveLeftovers();
  }

  TopologyResult Extend(int width, int height) override {
    std::lock_guard<std::mutex> guard(lock_);
    RandrDisplay display;
    RandrStatus status = display.Open();
    if (!status.Ok()) return ResultFor(status);
    // A repeated call succeeds without a second output being switched on, and the size it asks for
    // is not looked at.
    if (switchedOn_) return TopologyResult::kSuccess;
    const std::optional<std::string> output = display.FindInactiveConnectedOutput();
    if (!output) return TopologyResult::kBadConfiguration;
    const std::string mode = OwnModeName(kExtendModeKind, getpid(), width, height);
    DisplayChangeRecord record;
    status = display.SwitchOn(*output, TimingFor(width, height), mode, &heldRecord_, &record);
    if (!status.Ok()) return ResultFor(status);
    // Stored only after success, so a failed switch leaves InternalOnly nothing to undo.
    switchedOn_ = record;
    return TopologyResult::kSuccess;
  }

  TopologyResult InternalOnly() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!switchedOn_) return TopologyResult::kSuccess;  // nothing of ours is on
    RandrDisplay display;
    RandrStatus status = display.Open();
    if (!status.Ok()) return ResultFor(status);
    status = display.SwitchOff(*switchedOn_);
    switchedOn_.reset();
    heldRecord_.Remove();
    // ENOENT is caught before ResultFor, which would turn it into kBadConfiguration.
    return status.error == ENOENT ? TopologyResult::kSuccess : ResultFor(status);  // already off
  }

  // A virtual monitor joins the desktop right of the primary one when it is plugged in:
  // nothing is left to extend.
  TopologyResult ExtendOntoAttached() override { return TopologyResult::kSuccess; }

  // Extend switched the display on at its size already; RandR keeps no layout database.
  TopologyResult ReapplyLayout(int, int) override { return TopologyResult::kSuccess; }

  bool ForcedTargetActive() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!switchedOn_) return false;
    RandrDisplay display;
    if (!display.Open().Ok()) return false;
    // The output must be active beside at least one other: if it is the only one on, the count is
    // 1 and the answer is false.
    return display.ActiveOutputCount() >= 2 && display.ActiveOutputRect(switchedOn_->output).has_value();
  }

 private:
  // Guards the two records below; Extend and InternalOnly hold it across the whole switch, so one
  // can't start in the middle of the other.
  std::mutex lock_;
  // Empty while no output is on through Extend; otherwise it holds what SwitchOff needs to undo
  // the change.
  std::optional<DisplayChangeRecord> switchedOn_;
  HeldDisplayChangeRecord heldRecord_{kRecordTag};
};

}  // namespace

std::shared_ptr<DisplayTopology> MakeX11DisplayTopology() { return std::make_shared<X11DisplayTopology>(); }

}  // namespace castora
