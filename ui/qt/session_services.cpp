#include "ui/qt/session_services.h"

#if CASTORA_WITH_XTEST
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
  static std::unique_ptr<XTestInjector> injector = XTestInjector::Create();
  return injector.get();
#else
  return nullptr;
#endif
}

PointerSource* SessionPointerSource() { return nullptr; }

VersionNumbers ProgramVersion() {
  return {CASTORA_VERSION_MAJOR, CASTORA_VERSION_MINOR, CASTORA_VERSION_BUILD};
}

}  // namespace castora
