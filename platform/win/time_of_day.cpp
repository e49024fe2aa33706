/*
 * Turns the local wall clock into milliseconds since midnight: 01:02:03.004 gives 3723004.
 */
#include "platform/time_of_day.h"

#include <windows.h>

namespace castora {
uint32_t TimeOfDayMs() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return static_cast<uint32_t>((local.wHour * 3600 + local.wMinute * 60 + local.wSecond) * 1000 +
                               local.wMilliseconds);
}
}  // namespace castora
