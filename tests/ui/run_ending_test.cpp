// Every way a mirroring run ends takes the same steps in the same order: the run
// stops, its queues are unbound from the session, the session ends where the flow ends
// it, and only then are the queues released (the session's sender may hold them until
// it has been unbound).
#include <gtest/gtest.h>

#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/ui/recording_ports.h"
#include "tests/ui/recording_view.h"
#include "tests/ui/temp_settings.h"
#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/input_dialogs.h"
#include "ui/core/main_dialog_controller.h"

namespace castora {
namespace {

using test::CallLog;

// A Cast-mode dialog whose session shares with a running run.
struct SharingDialog {
  SharingDialog() : settings(test::ModeIni(2)), run(log) {
    ResetProcessState();
    g_settings.ResetToInitial();
    MainDialogDeps d;
    d.view = &view;
    d.listView = &view;
    d.self = &poster;
    d.devices = &devices;
    d.run = &run;
    d.makeSession = [this](EventPoster*, int) -> std::unique_ptr<SessionPort> {
      return std::make_unique<test::RecordingSession>(log);
    };
    controller = std::make_unique<MainDialogController>(std::move(d));
    controller->Initialize();
    run.Initialize(true, 30, 8'000'000, 0);
    log.clear();
  }
  ~SharingDialog() {
    controller.reset();
    InputDialogs::Instance().Unbind();
  }
  test::TempSettings settings;
  CallLog log;
  test::RecordingRun run;
  test::RecordingView view;
  QueueEventPoster poster;
  DeviceListDlgManager devices{nullptr};
  std::unique_ptr<MainDialogController> controller;
};

const CallLog kEndRun = {"run: stop", "session: unbind queues", "run: release queues"};
const CallLog kEndRunAndSession = {"run: stop", "session: unbind queues", "session: end", "run: release queues"};
const CallLog kRestartRun = {"run: stop",  "session: unbind queues", "run: release queues",
                             "run: start", "session: bind queues"};

TEST(RunEnding, EverySessionEventEndsTheRunInOneOrder) {
  struct Case {
    const char* name;
    uintptr_t event;
    CallLog expected;
  } cases[] = {
      {"sharing stopped", WM_EV_AVS_STOP, kEndRun},
      {"stream restarted", WM_EV_AVS_RESC, kRestartRun},
      {"sharing accepted again", WM_EV_AVS_SHAR, kRestartRun},
      {"password refused", WM_EV_AVS_AU_F, kEndRunAndSession},
      {"heartbeat time-out", WM_EV_AVS_TOUT, kEndRunAndSession},
      {"session ended", WM_EV_AVS_DISC, kEndRun},
  };
  for (const Case& c : cases) {
    SharingDialog dialog;
    dialog.controller->OnMessage(WM_EVENT_AVDATASENDER, c.event, 0);
    EXPECT_EQ(dialog.log, c.expected) << c.name;
  }
}

TEST(RunEnding, DisconnectAndCloseEndTheRunThenTheSession) {
  {
    SharingDialog dialog;
    dialog.controller->OnCommand(ctl::IDC_BT_CONNECT);  // Disconnect while sharing
    EXPECT_EQ(dialog.log, kEndRunAndSession);
  }
  {
    SharingDialog dialog;
    dialog.controller->Close();
    EXPECT_EQ(dialog.log, kEndRunAndSession);
  }
}

}  // namespace
}  // namespace castora
