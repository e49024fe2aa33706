#pragma once
// The Windows display configuration as the extended screen reads and changes it: the
// flags of each change, the current configuration, and the two rules applied to it.
#include <windows.h>

#include <vector>

namespace castora {

// SetDisplayConfig flags: extend onto a plugged-in monitor; extend or back to the
// internal display only, kept for later starts; the supplied configuration applied and
// saved.
constexpr UINT32 kExtendOntoAttachedFlags = SDC_APPLY | SDC_TOPOLOGY_EXTEND;
constexpr UINT32 kExtendFlags = SDC_TOPOLOGY_EXTEND | SDC_APPLY | SDC_PATH_PERSIST_IF_REQUIRED;
constexpr UINT32 kInternalOnlyFlags = SDC_TOPOLOGY_INTERNAL | SDC_APPLY | SDC_PATH_PERSIST_IF_REQUIRED;
constexpr UINT32 kReapplyFlags = SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_SAVE_TO_DATABASE | SDC_ALLOW_CHANGES;
static_assert(kExtendOntoAttachedFlags == 0x84 && kExtendFlags == 0x884 && kInternalOnlyFlags == 0x881 &&
              kReapplyFlags == 0x6A0);

// A target switched on by force (at boot, for its path, by the system).
constexpr UINT32 kForcedTargetFlags = DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_BOOT |
                                      DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_PATH |
                                      DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_SYSTEM;

// The mode record that holds the extended display's source mode.
constexpr size_t kExtendedSourceModeIndex = 3;

struct DisplayConfig {
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

// The configuration in use (the current database; buffer sizes from all paths). Returns
// the system's error code, ERROR_SUCCESS when `config` holds it.
LONG ReadCurrentDisplayConfig(DisplayConfig& config);

// At least two paths, and one of them has a target on by force.
bool HasForcedTarget(const DisplayConfig& config);

// Sets the extended display's source mode to width x height. False, with nothing
// changed, when the configuration has no source mode record in that place.
bool SetExtendedSourceSize(DisplayConfig& config, int width, int height);

}  // namespace castora
