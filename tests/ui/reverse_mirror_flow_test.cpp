// Reverse mirroring through the whole program object: the shell with its live session,
// finder and player windows, the receiver emulator (with its reverse-mirror stream) on
// 127.0.0.1. The LAN search broadcasts: this runs only in a loopback-only network
// namespace (the test runner starts it in one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/ui/temp_settings.h"
#include "tools/receiver-emu/discovery/lan_responder.h"
#include "tools/receiver-emu/receiver_emulator.h"
#include "tools/receiver-emu/reverse/emu_reverse_service.h"
#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/qt/castora_app.h"
#include "ui/qt/receiver_list.h"
#include "tests/ui/qt_test_app.h"

namespace castora {
namespace {

bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(ReverseMirrorFlow, ReceiverScreenShownThenTheDialogReturns) {
  App();
  test::TempSettings settings(test::ModeIni(2));
  ResetProcessState();
  g_settings.ResetToInitial();
  emu::Options o;
  o.behaviour.decodeMedia = false;
  emu::ReceiverEmulator emulator(o);
  ASSERT_TRUE(emulator.Start());
  emu::ReverseOptions reverseOptions;
  emu::EmuReverseService reverse(emulator, reverseOptions);
  reverse.Start();
  emu::LanResponderConfig lanConfig;
  lanConfig.name = "Room R";
  lanConfig.version = "2.1.7@";  // announces reverse mirroring
  emu::LanResponder lan(lanConfig);
  ASSERT_TRUE(lan.Start());

  auto shell = std::make_unique<CastoraApp>();
  shell->Start();
  MainDialogWindow* dialog = shell->MainDialog();
  ASSERT_NE(dialog, nullptr);
  auto* list = static_cast<ReceiverList*>(dialog->Control(ctl::IDC_LIST));
  ASSERT_TRUE(RunUntil([&] { return list->topLevelItemCount() == 1; }));
  list->topLevelItem(0)->setSelected(true);
  dialog->Controller().OnListNotify(ctl::NM_CLICK);
  dialog->Controller().OnCommand(ctl::IDC_BT_CONNECT);
  ASSERT_TRUE(RunUntil([&] { return dialog->Control(ctl::IDC_BT_REVMIRROR)->isVisible(); }));

  dialog->Controller().OnCommand(ctl::IDC_BT_REVMIRROR);  // the receiver answers with its stream
  ASSERT_TRUE(RunUntil([&] { return dialog->ControlText(ctl::IDC_STATUS) == "Room R is Rev-Mirroring!\n"; }));
  EXPECT_FALSE(dialog->Control(ctl::IDC_BT_MIRROR)->isVisible());
  ASSERT_TRUE(RunUntil([&] { return !dialog->isVisible(); })) << "a picture on screen hides the dialog";
  EXPECT_FALSE(dialog->TimerRunning(ctl::TIMER_LIST_AND_IDLE));
  EXPECT_GE(reverse.Requests(), 1u);

  dialog->Controller().OnCommand(ctl::IDC_BT_CONNECT);  // disconnect: the player ends
  ASSERT_TRUE(RunUntil([&] { return dialog->isVisible() && list->isVisible(); }));
  EXPECT_TRUE(dialog->TimerRunning(ctl::TIMER_LIST_AND_IDLE));

  shell.reset();
  lan.Stop();
  reverse.Stop();
  emulator.Stop();
}

}  // namespace
}  // namespace castora
