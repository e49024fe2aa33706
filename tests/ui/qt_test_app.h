#pragma once
// The one QApplication of a Qt test program, made on first use and kept to the end.
#include <QApplication>

namespace castora {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "castora_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace castora
