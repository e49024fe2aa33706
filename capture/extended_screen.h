#pragma once
// Extended-screen mode: the receiver shows a second desktop of this computer. A virtual
// monitor plugged in through Virtmon gives the second screen; without a Virtmon device
// the desktop is extended onto a second display that is attached but off. Every change
// made here restarts the capture side's stable counter, so the program does not take
// its own change for the user's.
#include "session/session_seams.h"

namespace castora {

// Virtual-monitor state: unknown (process start), unplugged, plugged and seen.
constexpr int kVirtualMonitorUnknown = -1;
constexpr int kVirtualMonitorUnplugged = 0;
constexpr int kVirtualMonitorPlugged = 1;

// The size a second display is switched on at.
constexpr int kExtendWidth = 1366;
constexpr int kExtendHeight = 768;

// Process start (part of SD_Initialize): state unknown, leftovers of an ended Castora
// removed, the Virtmon device opened where a virtual output exists; where it exists and
// the device does not open, the extended screen is marked unavailable (not offered).
void SD_InitializeExtendedScreen();
// Program exit: the Virtmon device destroyed (which unplugs its monitor).
void SD_DestroyVirtualMonitorDevice();
bool SD_HasVirtualMonitorDevice();
int SD_VirtualMonitorState();
// The stand-in for "the system needs the Virtmon driver": a virtual output exists.
bool SD_VirtualOutputAvailable();

void SD_Win10_OpenVisualScreen();
void SD_Win10_CloseVisualScreen();
// Extended desktop on or back to the internal display only, without Virtmon.
bool SD_EnableExtendScreen(bool enable);
bool SD_GetExtScreenStatus();

// The mirroring state machine's hook: plugs or unplugs by the request flag.
ExtendedScreenHook& VisualScreenHook();

}  // namespace castora
