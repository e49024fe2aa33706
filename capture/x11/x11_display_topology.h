#pragma once
#include <memory>

#include "capture/display_topology.h"

namespace castora {

// The layout through RandR on the display named by DISPLAY.
std::shared_ptr<DisplayTopology> MakeX11DisplayTopology();

}  // namespace castora
