/*
 * Supplies the parts that depend on build switches, each behind a function that returns null when
 * its part is compiled out. The injector, pointer source and monitor are function-local statics,
 * so callers share one instance and must not delete it.
 */
#include "ui/qt/session_services.h"

#include "capture/captured_monitor.h"
#if CASTORA_WITH_XTEST
#include "session/x11/x11_pointer_source.h"
#include "session/x11/xtest_injector.h"
#endif

namespace castora {

std::unique_ptr<MainDialogHooks> MakeMainDialogHooks() {
#if CASTORA_WITH_DIALOGS
  return CreateMainDialogHooks();
#else
  return nullptr;
#endif
}

InputInjector* SessionInputInjector() {
#if CASTORA_WITH_XTEST
  // Create runs on the first call only; a null result is kept and not tried again.
  static std::unique_ptr<XTestInjector> injector = XTestInjector::Create();
  return injector.get();
#else
  return nullptr;
#endif
}

PointerSource* SessionPointerSource() {
#if CASTORA_WITH_XTEST
  static std::unique_ptr<X11PointerSource> pointer = X11PointerSource::Create();
  return pointer.get();
#else
  return nullptr;
#endif
}

CapturedScreen* SessionCapturedScreen() {
  static CapturedMonitor monitor;
  return &monitor;
}

VersionNumbers ProgramVersion() {
  return {CASTORA_VERSION_MAJOR, CASTORA_VERSION_MINOR, CASTORA_VERSION_BUILD};
}

}  // namespace castora
