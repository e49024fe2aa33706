#include "capture/win/display_config.h"

namespace castora {

LONG ReadCurrentDisplayConfig(DisplayConfig& config) {
  UINT32 pathCount = 0;
  UINT32 modeCount = 0;
  LONG result = GetDisplayConfigBufferSizes(QDC_ALL_PATHS, &pathCount, &modeCount);
  if (result != ERROR_SUCCESS) return result;
  config.paths.assign(pathCount, DISPLAYCONFIG_PATH_INFO{});
  config.modes.assign(modeCount, DISPLAYCONFIG_MODE_INFO{});
  DISPLAYCONFIG_TOPOLOGY_ID topology{};
  result = QueryDisplayConfig(QDC_DATABASE_CURRENT, &pathCount, config.paths.data(), &modeCount,
                              config.modes.data(), &topology);
  if (result != ERROR_SUCCESS) {
    config = DisplayConfig{};
    return result;
  }
  config.paths.resize(pathCount);
  config.modes.resize(modeCount);
  return ERROR_SUCCESS;
}

bool HasForcedTarget(const DisplayConfig& config) {
  if (config.paths.size() < 2) return false;
  for (const DISPLAYCONFIG_PATH_INFO& path : config.paths) {
    if (path.targetInfo.statusFlags & kForcedTargetFlags) return true;
  }
  return false;
}

bool SetExtendedSourceSize(DisplayConfig& config, int width, int height) {
  // A shorter list, or a target mode in that place, has no source size to set: writing
  // one would run past the list or corrupt the target's signal description.
  if (config.modes.size() <= kExtendedSourceModeIndex) return false;
  DISPLAYCONFIG_MODE_INFO& mode = config.modes[kExtendedSourceModeIndex];
  if (mode.infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) return false;
  mode.sourceMode.width = static_cast<UINT32>(width);
  mode.sourceMode.height = static_cast<UINT32>(height);
  return true;
}

}  // namespace castora
