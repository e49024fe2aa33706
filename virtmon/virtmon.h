#pragma once
// Virtmon: adds a virtual monitor to this computer's desktop and, for hosts that want
// it, hands out the monitor's picture through a named shared-memory section.
//
// Calling order: CreateUsbDevice once; PlugInMonitor to add the monitor; optionally a
// loop of WaitforMonitorImage reading the picture (CancelWaitMonitorImage may end a wait
// from another thread); PlugOutMonitor to remove it; DestroyUsbDevice at the end, which
// unplugs in any case. One thread waits per handle.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of the functions below.
#define VIRTMON_OK 0
#define VIRTMON_FAILED 1
#define VIRTMON_NO_PICTURE 2
#define VIRTMON_BAD_ARGUMENT 3

// The virtual monitor's picture: rows of width BGRX pixels, pitch bytes apart, at a
// read-only view of the section (null while no picture has arrived). The address is a
// full pointer: on 64-bit builds the description is 24 bytes.
typedef struct VirtmonSurface {
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  uint32_t reserved;
  const uint8_t* pixels;
} VirtmonSurface;

typedef void* VirtmonHandle;

// The build defines it where exports are listed otherwise (a module-definition file).
#ifndef VIRTMON_EXPORT
#define VIRTMON_EXPORT __attribute__((visibility("default")))
#endif

VIRTMON_EXPORT VirtmonHandle CreateUsbDevice(void);
VIRTMON_EXPORT int DestroyUsbDevice(VirtmonHandle device);
VIRTMON_EXPORT int PlugInMonitor(VirtmonHandle device);
VIRTMON_EXPORT int PlugOutMonitor(VirtmonHandle device);
VIRTMON_EXPORT int WaitforMonitorImage(VirtmonHandle device, VirtmonSurface* surface);
VIRTMON_EXPORT int CancelWaitMonitorImage(VirtmonHandle device);

#ifdef __cplusplus
}
#endif
