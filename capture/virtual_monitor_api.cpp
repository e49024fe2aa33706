/*
 * Keeps the current function table behind an atomic pointer that is never null: kNone stands in
 * while nothing is installed.
 */
#include "capture/virtual_monitor_api.h"

#include <atomic>

namespace castora {
namespace {

constexpr int kNoDevice = 1;  // the library's "failed"

void* CreateNoDevice() { return nullptr; }
int RefuseDevice(void*) { return kNoDevice; }

constexpr VirtualMonitorApi kNone{CreateNoDevice, RefuseDevice, RefuseDevice, RefuseDevice};
std::atomic<const VirtualMonitorApi*> g_api{&kNone};

}  // namespace

const VirtualMonitorApi& ActiveVirtualMonitorApi() { return *g_api.load(); }

// Keeps only the pointer, so the table must outlive its use.
void SetVirtualMonitorApi(const VirtualMonitorApi* api) { g_api.store(api ? api : &kNone); }

}  // namespace castora
