#include "capture/win/win_display_services.h"

#include "capture/capture_platform.h"
#include "capture/win/win_capture_platform.h"

namespace castora {

void InstallWindowsDisplayServices() { SetCapturePlatform(MakeWindowsCapturePlatform()); }

}  // namespace castora
