// castora: mirrors this PC's screen and sound to a receiver. Takes no options.
#include <QApplication>
#include <QLocale>

#include "platform/single_instance.h"
#include "shell/process_state.h"
#include "ui/core/string_table.h"
#include "ui/qt/castora_app.h"
#include "ui/qt/termination_signals.h"

int main(int argc, char** argv) {
  castora::SingleInstanceGuard guard("com.nubex.screen_sender");
  if (!guard.Acquire()) return 0;  // another instance of this user runs
  castora::ResetProcessState();

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the program ends with its main dialog, not its windows
  castora::SetUiLanguage(castora::UiLanguageForLocale(QLocale::system().name().toStdString()));

  castora::CastoraApp shell;
  castora::WatchTerminationSignals([&shell] { shell.RequestExit(); });
  shell.Start();
  return app.exec();
}
