/*
 * Gives the desktop a second screen in either of two ways. One plugs a virtual monitor into a
 * device whose handle SD_InitializeExtendedScreen obtains, so that call has to come first; opening
 * and closing then wait for the screen count to confirm the change before g_state records it. The
 * other, SD_EnableExtendScreen, uses neither handle nor state and asks the display topology to
 * switch a second display on or off. Opening and closing block the calling thread while they wait.
 */
#include "capture/extended_screen.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "capture/capture_loop.h"
#include "capture/display_topology.h"
#include "capture/virtual_monitor_api.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

constexpr auto kSettleAfterPlugIn = std::chrono::milliseconds(800);
constexpr auto kSettleAfterExtend = std::chrono::milliseconds(800);
constexpr auto kScreenPollPause = std::chrono::milliseconds(500);
constexpr int kScreenPolls = 10;

std::atomic<void*> g_device{nullptr};
std::atomic<int> g_state{kVirtualMonitorUnknown};

int ScreenCount() {
  ScreenList list;
  GetScreenList(list);
  return list.Count();
}

// Polls the screen list until it holds (more than one / fewer than two) screens.
bool WaitForScreens(bool two) {
  // Each miss costs one 500 ms pause, so ten misses hold the caller for about 5 seconds before
  // false comes back.
  for (int i = 0; i < kScreenPolls; ++i) {
    const int count = ScreenCount();
    if (two ? count > 1 : count < 2) return true;
    std::this_thread::sleep_for(kScreenPollPause);
  }
  return false;
}

const char* TopologyErrorName(TopologyResult result) {
  switch (result) {
    case TopologyResult::kAccessDenied: return "ERROR_ACCESS_DENIED\n";
    case TopologyResult::kGenFailure: return "ERROR_GEN_FAILURE\n";
    case TopologyResult::kNotSupported: return "ERROR_NOT_SUPPORTED\n";
    case TopologyResult::kInvalidParameter: return "ERROR_INVALID_PARAMETER\n";
    case TopologyResult::kBadConfiguration: return "ERROR_BAD_CONFIGURATION\n";
    default: return "default\n";
  }
}

class VisualScreenHookImpl : public ExtendedScreenHook {
 public:
  void OpenVisualScreen() override { SD_Win10_OpenVisualScreen(); }
  void CloseVisualScreen() override { SD_Win10_CloseVisualScreen(); }
};

}  // namespace

void SD_InitializeExtendedScreen() {
  g_state = kVirtualMonitorUnknown;
  std::shared_ptr<DisplayTopology> topology = ActiveDisplayTopology();
  // Layout changes left by an earlier program are undone first, before the topology is asked for a
  // virtual output.
  topology->RemoveLeftovers();
  const bool needsDevice = topology->VirtualOutputAvailable();
  // A handle already held is kept, so calling this again creates no second device.
  if (!g_device.load() && needsDevice) {
    void* device = ActiveVirtualMonitorApi().createUsbDevice();
    g_device = device;
    if (device) {
      TraceWrite("CreateUsbDevice OK\n");
    } else {
      CASTORA_TRACE_IF(g_trace.sampleDesktop, "CreateUsbDevice Err\n");
    }
  }
  // Where the extended screen needs the device and it did not open, there is nothing to
  // extend onto: the menu leaves the item out.
  g_settings.extendedScreenUnavailable = needsDevice && !g_device.load() ? 1 : 0;
}

void SD_DestroyVirtualMonitorDevice() {
  // The exchange takes the handle out in one step: a second call finds null and destroys nothing.
  void* device = g_device.exchange(nullptr);
  if (device) ActiveVirtualMonitorApi().destroyUsbDevice(device);
}

bool SD_HasVirtualMonitorDevice() { return g_device.load() != nullptr; }
int SD_VirtualMonitorState() { return g_state.load(); }
bool SD_VirtualOutputAvailable() { return ActiveDisplayTopology()->VirtualOutputAvailable(); }

void SD_Win10_OpenVisualScreen() {
  void* device = g_device.load();
  const int request = g_settings.extendedScreenRequest.load();
  // The setting must ask for the screen, and a monitor already confirmed as plugged in is not
  // plugged in again.
  if (!device || request == 0 || g_state.load() == kVirtualMonitorPlugged) {
    CASTORA_TRACE_IF(g_trace.sampleDesktop, "SD_Win10_OpenVisualScreen:%d,%d%s", request, g_state.load(),
                     device ? " s_hDeviceHandle!=NULL\n" : " s_hDeviceHandle==NULL\n");
    return;
  }
  SD_MarkOwnDisplayChange();
  if (ActiveVirtualMonitorApi().plugInMonitor(device) != 0) {
    CASTORA_TRACE_IF(g_trace.sampleDesktop, "PlugInMonitor Err\n");
    return;
  }
  // With both settling pauses and the full poll, this call can hold its thread for about 0.8 + 0.8
  // + 5 = 6.6 seconds.
  std::this_thread::sleep_for(kSettleAfterPlugIn);
  (void)ActiveDisplayTopology()->ExtendOntoAttached();  // a refusal shows in the screen count below
  std::this_thread::sleep_for(kSettleAfterExtend);
  if (WaitForScreens(true)) g_state = kVirtualMonitorPlugged;
  TraceWrite(g_state.load() == kVirtualMonitorPlugged ? "PlugInMonitor OK\n" : "PlugInMonitor Err\n");
}

void SD_Win10_CloseVisualScreen() {
  void* device = g_device.load();
  // Unknown does not stop the call: after a fresh start a plug-out is still sent, and only a
  // confirmed one is skipped. The request setting is not looked at here.
  if (!device || g_state.load() == kVirtualMonitorUnplugged) return;
  SD_MarkOwnDisplayChange();
  if (ActiveVirtualMonitorApi().plugOutMonitor(device) != 0) {
    CASTORA_TRACE_IF(g_trace.sampleDesktop, "PlugOutMonitor Err\n");
    return;
  }
  if (WaitForScreens(false)) g_state = kVirtualMonitorUnplugged;
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "%s",
                   g_state.load() == kVirtualMonitorUnplugged ? "PlugOutMonitor OK\n" : "PlugOutMonitor Err\n");
}

bool SD_GetExtScreenStatus() {
  const bool forced = ActiveDisplayTopology()->ForcedTargetActive();
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "%s", forced ? "SD_GetExtScreenStatus:TRUE\n" : "SD_GetExtScreenStatus:FALSE\n");
  return forced;
}

bool SD_EnableExtendScreen(bool enable) {
  // A state that already matches counts as success, and the layout is left alone.
  if (SD_GetExtScreenStatus() == enable) return true;
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "%s", enable ? "Enable ExtendScreen\n" : "Disable ExtendScreen\n");
  std::shared_ptr<DisplayTopology> topology = ActiveDisplayTopology();
  const TopologyResult result = enable ? topology->Extend(kExtendWidth, kExtendHeight) : topology->InternalOnly();
  if (result != TopologyResult::kSuccess) {
    CASTORA_TRACE_IF(g_trace.sampleDesktop, "%s", TopologyErrorName(result));
    return false;
  }
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "ERROR_SUCCESS\n");
  // Switching off ends here once no forced display is left; if one still shows, the layout is
  // reapplied at 0 x 0, which keeps every size.
  if (!SD_GetExtScreenStatus()) return true;
  // A forced display is on: the layout is applied again, at the extended size when
  // extending, and kept.
  const int width = enable ? kExtendWidth : 0;
  const int height = enable ? kExtendHeight : 0;
  CASTORA_TRACE_IF(g_trace.sampleDesktop, "Reset Ext Screen(%d,%d)\n", width, height);
  SD_MarkOwnDisplayChange();
  return topology->ReapplyLayout(width, height) == TopologyResult::kSuccess;
}

ExtendedScreenHook& VisualScreenHook() {
  static VisualScreenHookImpl hook;
  return hook;
}

}  // namespace castora
