/*
 * Registers a global gtest environment that brings up a private X server and then a QApplication
 * before the first test runs, and supplies the helpers tests use to wait, save pictures and find
 * the modal box. Waiting runs the Qt event loop in short slices on the calling thread, so timers,
 * signals and deferred deletions go on until the condition holds or the deadline passes.
 */
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/support/private_x_server.h"

namespace castora::testing {

namespace {
// Each test process gets an X server of its own: popups grab the pointer, and the
// synthetic clicks and keys of one test must never land in another test's windows.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    x_ = std::make_unique<castora::test::PrivateXServer>();
    if (!x_->Running()) {
      std::fprintf(stderr, "cannot start Xvfb for the dialog tests\n");
      std::exit(1);
    }
    setenv("DISPLAY", x_->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps using argc and argv for as long as it lives, so they are static rather
    // than locals of SetUp.
    static int argc = 1;
    static char name[] = "dialogs_qt_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    // The application must go before the server its xcb connection talks to.
    delete app_;
    app_ = nullptr;
    x_.reset();
  }

 private:
  std::unique_ptr<castora::test::PrivateXServer> x_;
  QApplication* app_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const g_qt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents leaves objects passed to deleteLater alive, so their deletion is forced here;
    // a predicate waiting for a QPointer to turn null depends on it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(5);
  }
  return true;
}

void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

std::string SaveScreenshot(QWidget* widget, const std::string& name) {
  const QString dir = QStringLiteral(CASTORA_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  const QString path = dir + "/" + QString::fromStdString(name) + ".png";
  widget->grab().save(path, "PNG");
  return path.toStdString();
}

QWidget* ActiveModal() { return QApplication::activeModalWidget(); }

}  // namespace castora::testing
