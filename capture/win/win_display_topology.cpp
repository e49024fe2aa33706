#include "capture/win/win_display_topology.h"

#include <windows.h>

#include "capture/win/display_config.h"
#include "capture/win/windows_version.h"

namespace castora {
namespace {

TopologyResult Apply(UINT32 flags) {
  return static_cast<TopologyResult>(SetDisplayConfig(0, nullptr, 0, nullptr, flags));
}

class WindowsDisplayTopology : public DisplayTopology {
 public:
  // The Virtmon driver is built for Windows 10 only.
  bool VirtualOutputAvailable() override { return NtVersionNumbersAre(10, 0); }

  // Windows keeps the layout it was last given; there is nothing of an ended program to
  // undo.
  void RemoveLeftovers() override {}

  // The size is given to the extended display by ReapplyLayout once it is on.
  TopologyResult Extend(int, int) override { return Apply(kExtendFlags); }
  TopologyResult InternalOnly() override { return Apply(kInternalOnlyFlags); }
  TopologyResult ExtendOntoAttached() override { return Apply(kExtendOntoAttachedFlags); }

  TopologyResult ReapplyLayout(int width, int height) override {
    DisplayConfig config;
    const LONG read = ReadCurrentDisplayConfig(config);
    if (read != ERROR_SUCCESS) return static_cast<TopologyResult>(read);
    if (width > 0 && height > 0) SetExtendedSourceSize(config, width, height);
    return static_cast<TopologyResult>(SetDisplayConfig(static_cast<UINT32>(config.paths.size()), config.paths.data(),
                                                        static_cast<UINT32>(config.modes.size()), config.modes.data(),
                                                        kReapplyFlags));
  }

  bool ForcedTargetActive() override {
    DisplayConfig config;
    return ReadCurrentDisplayConfig(config) == ERROR_SUCCESS && HasForcedTarget(config);
  }
};

}  // namespace

std::shared_ptr<DisplayTopology> MakeWindowsDisplayTopology() { return std::make_shared<WindowsDisplayTopology>(); }

}  // namespace castora
