// castora: mirrors this PC's screen and sound to a receiver. Takes no options.
#include <QApplication>
#include <QLocale>

#include "platform/single_instance.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "ui/core/string_table.h"
#include "ui/qt/castora_app.h"
#include "ui/qt/termination_signals.h"

int main(int argc, char** argv) {
  castora::SingleInstanceGuard guard(castora::kProgramInstanceName);
  if (!guard.Acquire()) {
    if (guard.Problem().empty()) return 0;  // another instance of this user runs
    castora::TraceF("castora not started: %s\n", guard.Problem().c_str());
    return 1;
  }
  castora::ResetProcessState();

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the program ends with its main dialog, not its windows
  castora::SetUiLanguage(castora::UiLanguageForLocale(QLocale::system().name().toStdString()));

  castora::CastoraApp shell;
  castora::WatchTerminationSignals([&shell] { shell.RequestExit(); });
  shell.Start();
  return app.exec();
}
