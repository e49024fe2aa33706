#pragma once
// The main dialog's window: frameless, skinned by its background picture, laid out by
// the dialog's formulas, draggable by its background. It is the view of the flows
// controller and hands it every posted event, timer, click and forwarded character.
#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QMessageBox;
#include <functional>
#include <memory>

#include "ui/core/main_dialog_controller.h"
#include "ui/core/main_dialog_hooks.h"
#include "ui/core/main_dialog_layout.h"
#include "ui/core/main_view.h"
#include "ui/qt/qt_event_poster.h"

namespace castora {

class ReceiverList;

// What the shell gives each new main dialog.
struct MainDialogEnvironment {
  DeviceListDlgManager* devices = nullptr;
  MirroringRunPort* run = nullptr;
  MainDialogHooks* hooks = nullptr;
  std::function<std::unique_ptr<SessionPort>(EventPoster* dialog, int pingTimeoutSeconds)> makeSession;
  std::function<std::unique_ptr<QueryClientPort>(EventPoster* dialog)> makeQueryClient;
  std::function<std::unique_ptr<ReversePlayerPort>(EventPoster* dialog)> makeReverse;
  std::function<std::string()> thisPcAddress;
  VersionNumbers ownVersion;
  QRect desktop;                       // empty: the primary screen
  std::function<void()> onDestroyed;   // called from the destructor (exit or rebuild)
};

class MainDialogWindow : public QWidget, public MainView, public DeviceListView, public MainDialogAccess {
 public:
  explicit MainDialogWindow(MainDialogEnvironment env);
  ~MainDialogWindow() override;

  MainDialogController& Controller() { return *controller_; }
  const MainDialogLayout& Layout() const { return layout_; }
  QWidget* Control(int id) const { return controls_.value(id, nullptr); }
  // The text last set on a control, exactly as the flows set it.
  std::string ControlText(int id) const;
  bool TimerRunning(int id) const { return timers_.contains(id); }
  // A typed character for the PIN entry (the shell forwards them here).
  void Char(uint32_t ch) {
    Enter([&] { controller_->OnChar(ch); });
  }

  // MainView
  void ShowControl(int id, bool show) override;
  void EnableControl(int id, bool enable) override;
  void SetControlText(int id, const std::string& textUtf8) override;
  void MessageBox(const std::string& text, const std::string& caption) override;
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void Minimise() override;
  void Restore() override;
  void HideDialog() override { hide(); }
  void ShowDialog() override;
  CursorPoint CursorPos() override;
  void ShowListMenu() override;
  void ShowSettingMenu() override;
  void OpenInputDialog(InputDialogKind kind) override;
  void FocusList() override;
  void PauseUi(int ms) override;
  void DestroyDialog() override;

  // DeviceListView
  std::string SelectedAddress() override;
  void RowsChanged() override;

  // MainDialogAccess
  NativeWindow Window() override { return static_cast<QWidget*>(this); }
  EventPoster* Poster() override { return &poster_; }
  SessionSettingsHook* Session() override { return controller_ ? controller_->Session() : nullptr; }
  void RequestRebuild() override;
  void RequiredVersion(int* major, int* minor, int* build) override;
  std::string ReceiverVersionText() override;
  void Command(int commandId) override {
    Enter([&] { controller_->OnCommand(commandId); });
  }
  uint32_t SentFrameCounter() override;

 protected:
  void customEvent(QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // Every call into the controller goes through here. A menu or dialog of the controller
  // may run a nested event loop in which the dialog is told to go; it is then deleted only
  // once the outermost call has returned.
  template <class F>
  void Enter(F&& f) {
    ++depth_;
    f();
    if (--depth_ == 0 && destroyPending_ && !deleteRequested_) {
      deleteRequested_ = true;
      deleteLater();
    }
  }
  void BuildControls();
  void AddControl(int id, QWidget* w, const PixelRect& r, bool visible);

  MainDialogEnvironment env_;
  QtEventPoster poster_;
  MainDialogLayout layout_;
  QPixmap background_;
  QHash<int, QWidget*> controls_;
  QHash<int, QString> texts_;
  // The box shown for each caption and text: a new one of the same kind replaces it, so
  // an unattended room does not collect one per receiver failure.
  QHash<QString, QPointer<QMessageBox>> messageBoxes_;
  ReceiverList* list_ = nullptr;
  QHash<int, int> timers_;  // dialog timer id → Qt timer id
  std::unique_ptr<ReversePlayerPort> reverse_;
  std::unique_ptr<MainDialogController> controller_;
  bool destroying_ = false;        // the destructor runs
  bool destroyPending_ = false;    // DestroyDialog was called
  bool deleteRequested_ = false;
  int depth_ = 0;
  // Dragging.
  bool dragging_ = false;
  QPoint pressCursor_;
  QRect pressRect_;
};

}  // namespace castora
