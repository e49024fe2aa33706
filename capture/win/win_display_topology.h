#pragma once
#include <memory>

#include "capture/display_topology.h"

namespace castora {

// The layout through the Windows display configuration (QueryDisplayConfig and
// SetDisplayConfig); Virtmon's driver is there for Windows 10 (kernel version 10.0).
std::shared_ptr<DisplayTopology> MakeWindowsDisplayTopology();

}  // namespace castora
