#include "capture/keep_awake.h"

#include <windows.h>

#include <mutex>

#include "platform/trace.h"

namespace castora {
namespace {

KeepAwakeResult g_result{};
std::once_flag g_once;

}  // namespace

// The system must not sleep while the program runs, and the process runs above normal
// priority from the first mirroring run on; neither is undone when a run stops.
KeepAwakeResult KeepSystemAwakeAndRaisePriority() {
  std::call_once(g_once, [] {
    g_result.sleepInhibited = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    g_result.priorityRaised = SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS) != 0;
    if (!g_result.priorityRaised)
      TraceF("KeepAwake: priority class not raised (error %lu)\n", static_cast<unsigned long>(GetLastError()));
  });
  return g_result;
}

}  // namespace castora
