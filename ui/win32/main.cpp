// castora.exe: mirrors this PC's screen and sound to a receiver. Takes no options.
#include <windows.h>
#include <commctrl.h>
#undef MessageBox  // the views' own operation, not the system's macro

#include <memory>

#include "capture/capture_process_state.h"
#include "platform/adapters.h"
#include "platform/single_instance.h"
#include "shell/process_state.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/live/live_device_finder.h"
#include "ui/core/live/live_mirroring_run.h"
#include "ui/core/live/live_query_client.h"
#include "ui/core/live/live_reverse_player.h"
#include "ui/core/live/live_session.h"
#include "ui/win32/castora_shell.h"
#include "ui/win32/session_services.h"
#include "ui/win32/ui_language.h"

// Assembles the environment of the main dialog and runs the shell's message loop. Everything in
// the environment must be set before the shell is created, because creating its window already
// builds the main dialog.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace castora;
  // Lives until wWinMain returns, so the instance stays claimed for the whole message loop.
  SingleInstanceGuard guard(kProgramInstanceName);
  if (!guard.Acquire()) return 0;  // another instance of this user runs
  ResetProcessState();
  ResetCaptureProcessState();

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  // The window classes must be registered before a dialog template that uses a list view is
  // created.
  InitCommonControlsEx(&controls);
  win::ChooseUiLanguage();

  // The environment keeps plain pointers to the run and the hooks. Both are declared before the
  // shell, so they are destroyed after it and its dialog.
  LiveMirroringRun run;
  std::unique_ptr<MainDialogHooks> hooks = win::MakeMainDialogHooks();
  win::MainDialogEnvironment env;
  env.devices = &DeviceListDlgManager::Instance(
      [](DeviceFinderSink* sink) { return std::make_unique<LiveDeviceFinder>(sink); });
  env.run = &run;
  env.hooks = hooks.get();
  env.makeSession = [](EventPoster* dialog, int ping) -> std::unique_ptr<SessionPort> {
    SessionDevices devices{win::SessionInputInjector(), win::SessionPointerSource(), win::SessionCapturedScreen()};
    return std::make_unique<LiveSession>(*dialog, ping, devices);
  };
  env.makeQueryClient = [](EventPoster* dialog) -> std::unique_ptr<QueryClientPort> {
    return std::make_unique<LiveQueryClient>(dialog);
  };
  // Without a player factory makeReverse stays empty, and the main dialog then creates no reverse
  // player.
  if (PlayerUiFactory* ui = win::ReversePlayerUi()) {
    env.makeReverse = [ui](EventPoster* dialog) -> std::unique_ptr<ReversePlayerPort> {
      return std::make_unique<LiveReversePlayer>(dialog, ui);
    };
  }
  env.thisPcAddress = [] { return ThisPcIPv4(); };
  env.ownVersion = win::ProgramVersion();

  win::CastoraShell shell(instance, std::move(env));
  if (!shell.Create()) return 0;
  return shell.Run();
}
