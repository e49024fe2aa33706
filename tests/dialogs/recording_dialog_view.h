/*
 * Lets dialog logic run without a window: what it writes through the view interface can be read
 * back by the logic and inspected by a test in the public members. Base is a template parameter so
 * that an interface derived from DialogView can get the same recording.
 */
#pragma once
// A dialog view that keeps every control's text, check state and enabling in maps and
// records timers, shows and destruction.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_view.h"

namespace castora::testing {

template <class Base = DialogView>
class RecordingViewT : public Base {
 public:
  std::string Text(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(int id, const std::string& text) override {
    texts[id] = text;
    // Counts each call, even one that sets the text already there.
    ++setTextCalls[id];
  }
  bool IsChecked(int id) const override { return checked.count(id) != 0; }
  void SetChecked(int id, bool on) override {
    if (on) checked.insert(id);
    else checked.erase(id);
  }
  void Enable(int id, bool on) override { enabled[id] = on; }
  // Nothing fires by itself; an entry means the timer is running, and starting the same id again
  // replaces its period.
  void StartTimer(int id, int periodMs) override { timers[id] = periodMs; }
  void StopTimer(int id) override { timers.erase(id); }
  void Show() override { ++shows; }
  // The view object stays alive, so a test can still inspect it; onDestroy is optional.
  void Destroy() override {
    ++destroyed;
    if (onDestroy) onDestroy();
  }

  std::map<int, std::string> texts;
  std::map<int, int> setTextCalls;
  std::set<int> checked;
  std::map<int, bool> enabled;
  std::map<int, int> timers;
  int shows = 0;
  int destroyed = 0;
  std::function<void()> onDestroy;
};

using RecordingView = RecordingViewT<>;

}  // namespace castora::testing
