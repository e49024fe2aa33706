#pragma once
// The main dialog in Win32 form: template 129 as a modeless dialog without owner,
// skinned by picture 136, laid out by the dialog's formulas, with owner-drawn buttons,
// the PIN boxes, the receiver list on the list-view control and the dialog's timers,
// draggable by its background. It is the view of the flows controller and hands it
// every posted event, timer, click, list notification and forwarded character.
#include <windows.h>
#undef MessageBox  // the view's own operation, not the system's macro

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/window_event_poster.h"
#include "ui/core/main_dialog_controller.h"
#include "ui/core/main_dialog_hooks.h"
#include "ui/core/main_dialog_layout.h"
#include "ui/core/main_view.h"
#include "ui/win32/receiver_list_view.h"

namespace castora::win {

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
  // Told when the dialog's window is destroyed (the shell then exits or rebuilds).
  std::function<void()> onDestroyed;
};

class MainDialogWindow : public MainView, public DeviceListView, public MainDialogAccess {
 public:
  // Creates template 129 as a modeless dialog without owner; null window on failure.
  MainDialogWindow(HINSTANCE instance, MainDialogEnvironment env);
  ~MainDialogWindow() override;
  MainDialogWindow(const MainDialogWindow&) = delete;
  MainDialogWindow& operator=(const MainDialogWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  bool Destroyed() const { return destroyed_; }
  // Inside a call of the controller (perhaps in a nested message loop).
  bool Busy() const { return depth_ > 0; }
  MainDialogController* Controller() { return controller_.get(); }
  const MainDialogLayout& Layout() const { return layout_; }

  // MainView
  void ShowControl(int id, bool show) override;
  void EnableControl(int id, bool enable) override;
  void SetControlText(int id, const std::string& textUtf8) override;
  void MessageBox(const std::string& text, const std::string& caption) override;
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void Minimise() override;
  void Restore() override;
  void HideDialog() override;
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
  NativeWindow Window() override { return hwnd_; }
  EventPoster* Poster() override { return poster_.get(); }
  SessionSettingsHook* Session() override { return controller_ ? controller_->Session() : nullptr; }
  void RequestRebuild() override;
  void RequiredVersion(int* major, int* minor, int* build) override;
  std::string ReceiverVersionText() override;
  void Command(int commandId) override;
  uint32_t SentFrameCounter() override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void OnInitDialog();
  void OnDestroy();
  void LoadPictures();
  void PlaceControls();
  void CreateFonts();
  void Paint();
  INT_PTR DrawItem(const DRAWITEMSTRUCT& item);
  INT_PTR StaticColours(HDC dc, HWND control);
  void ShowQueuedMessageBoxes();
  void OnDragStart();
  void OnDragMove(WPARAM keys);
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

  // Every call into the controller goes through here. A popup menu or message box run by
  // the controller has a nested message loop in which the dialog may be told to go; its
  // window is then destroyed only once the outermost call has returned.
  template <class F>
  void Enter(F&& f) {
    if (!controller_) return;  // the window is being destroyed
    ++depth_;
    f();
    if (--depth_ == 0 && destroyPending_ && hwnd_ && !destroyed_) DestroyWindow(hwnd_);
  }

  struct Picture {
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
  };

  HINSTANCE instance_;
  MainDialogEnvironment env_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<WindowEventPoster> poster_;
  MainDialogLayout layout_;
  Picture background_;
  Picture close_, minimise_, settings_, padlock_;
  HBRUSH backgroundBrush_ = nullptr;
  HFONT pinFont_ = nullptr;
  HFONT promptFont_ = nullptr;
  HFONT statusFont_ = nullptr;  // the dialog's font, made smaller where its line is lower
  HFONT buttonFont_ = nullptr;  // the same for the text buttons' captions
  ReceiverListView list_;
  std::unique_ptr<ReversePlayerPort> reverse_;
  std::unique_ptr<MainDialogController> controller_;
  int depth_ = 0;
  bool destroyPending_ = false;
  bool destroyed_ = false;
  // Message boxes asked for from any thread, shown one after another on the dialog's thread;
  // a box already on screen with the same caption and text is not shown twice.
  std::mutex boxesMutex_;
  std::vector<std::pair<std::wstring, std::wstring>> queuedBoxes_;
  std::set<std::pair<std::wstring, std::wstring>> shownBoxes_;
  // Dragging.
  POINT pressCursor_{};
  RECT pressRect_{};
};

}  // namespace castora::win
