/*
 * Hands the capture side a newly made Windows capture platform and a newly made Windows display
 * topology.
 */
#include "capture/win/win_display_services.h"

#include "capture/capture_platform.h"
#include "capture/display_topology.h"
#include "capture/win/win_capture_platform.h"
#include "capture/win/win_display_topology.h"

namespace castora {

void InstallWindowsDisplayServices() {
  SetCapturePlatform(MakeWindowsCapturePlatform());
  SetDisplayTopology(MakeWindowsDisplayTopology());
}

}  // namespace castora
