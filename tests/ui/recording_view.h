/*
 * The controller under test drives the overrides, which store the latest state or append to a
 * list, and the test reads the result through the const getters. One mutex guards the containers
 * and plain flags, while the counters and the destroyed flag are atomics that need no lock. The
 * test also plays the user: it sets the cursor and the selected address, which the controller then
 * reads back through the view interface.
 */
#pragma once
// A main-dialog view that records what the flows do to it, for controller tests.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/main_view.h"

namespace castora::test {

class RecordingView : public MainView, public DeviceListView {
 public:
  // MainView
  void ShowControl(int id, bool show) override { Lock l(m_); visible_[id] = show; }
  // Only the last value for an id is kept, so a test sees the final state and not how often it
  // changed.
  void EnableControl(int id, bool enable) override { Lock l(m_); enabled_[id] = enable; }
  void SetControlText(int id, const std::string& text) override { Lock l(m_); texts_[id] = text; }
  void MessageBox(const std::string& text, const std::string& caption) override {
    Lock l(m_);
    boxes_.emplace_back(text, caption);
  }
  // The interval is dropped and nothing ever fires. Ids form a set, so starting a timer twice
  // still needs only one StopTimer to end it.
  void StartTimer(int id, int) override { Lock l(m_); timers_.insert(id); }
  void StopTimer(int id) override { Lock l(m_); timers_.erase(id); }
  void Minimise() override { Lock l(m_); minimised_ = true; }
  void Restore() override { Lock l(m_); minimised_ = false; }
  void HideDialog() override { Lock l(m_); hidden_ = true; }
  void ShowDialog() override { Lock l(m_); hidden_ = false; }
  CursorPoint CursorPos() override { Lock l(m_); return cursor_; }
  void ShowListMenu() override { ++listMenus_; }
  void ShowSettingMenu() override { ++settingMenus_; }
  void OpenInputDialog(InputDialogKind kind) override { Lock l(m_); inputs_.push_back(kind); }
  void FocusList() override {}
  // The wait is noted but not carried out, so flows with pauses run at full speed in a test.
  void PauseUi(int ms) override { Lock l(m_); pauses_.push_back(ms); }
  void DestroyDialog() override { destroyed_ = true; }
  // DeviceListView
  std::string SelectedAddress() override { Lock l(m_); return selectedAddress_; }
  void RowsChanged() override { ++rowsChanged_; }

  // Test side.
  bool Visible(int id) const { Lock l(m_); auto it = visible_.find(id); return it != visible_.end() && it->second; }
  // A control that was never touched counts as enabled here, whereas Visible answers false for one
  // that was never shown or hidden.
  bool Enabled(int id) const { Lock l(m_); auto it = enabled_.find(id); return it == enabled_.end() || it->second; }
  std::string Text(int id) const { Lock l(m_); auto it = texts_.find(id); return it == texts_.end() ? "" : it->second; }
  bool TimerRunning(int id) const { Lock l(m_); return timers_.count(id) > 0; }
  // The list is copied under the lock, so the test can walk it while the flows go on adding boxes.
  std::vector<std::pair<std::string, std::string>> Boxes() const { Lock l(m_); return boxes_; }
  std::vector<InputDialogKind> Inputs() const { Lock l(m_); return inputs_; }
  std::vector<int> Pauses() const { Lock l(m_); return pauses_; }
  bool Minimised() const { Lock l(m_); return minimised_; }
  bool Hidden() const { Lock l(m_); return hidden_; }
  void SetCursor(CursorPoint p) { Lock l(m_); cursor_ = p; }
  // The row the user clicked, by the address it shows.
  void Select(const std::string& address) { Lock l(m_); selectedAddress_ = address; }
  int RowsChangedCount() const { return rowsChanged_.load(); }
  int ListMenus() const { return listMenus_.load(); }
  bool Destroyed() const { return destroyed_.load(); }

 private:
  using Lock = std::lock_guard<std::mutex>;
  // Mutable so that the const getters can lock it too.
  mutable std::mutex m_;
  std::map<int, bool> visible_, enabled_;
  std::map<int, std::string> texts_;
  std::set<int> timers_;
  std::vector<std::pair<std::string, std::string>> boxes_;
  std::vector<InputDialogKind> inputs_;
  std::vector<int> pauses_;
  CursorPoint cursor_{};
  std::string selectedAddress_;
  bool minimised_ = false, hidden_ = false;
  std::atomic<int> rowsChanged_{0}, listMenus_{0}, settingMenus_{0};
  std::atomic<bool> destroyed_{false};
};

}  // namespace castora::test
