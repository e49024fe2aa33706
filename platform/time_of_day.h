#pragma once
#include <cstdint>

namespace castora {
// Milliseconds since local midnight: (hour*3600 + minute*60 + second)*1000 + millisecond
// of the local wall clock. Stamps packets, touch frames and gesture timing.
uint32_t TimeOfDayMs();
}  // namespace castora
