/*
 * Gives the local wall-clock time as milliseconds since midnight.
 */
#include "platform/time_of_day.h"

#include <ctime>

namespace castora {
uint32_t TimeOfDayMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // 01:02:03.004 gives 3,723,004; the count starts again at midnight.
  return static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                               now.tv_nsec / 1000000);
}
}  // namespace castora
