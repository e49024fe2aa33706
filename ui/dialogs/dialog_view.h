#pragma once
// What a dialog controller asks of its window: texts, check states and enabling of the
// controls by their numbers, a timer, and the window's own life. The Qt front end
// implements it over widgets; tests implement it with a recording view.
#include <string>

namespace castora {

class DialogView {
 public:
  virtual ~DialogView() = default;
  virtual std::string Text(int controlId) const = 0;          // UTF-8
  virtual void SetText(int controlId, const std::string& text) = 0;
  virtual bool IsChecked(int controlId) const = 0;
  virtual void SetChecked(int controlId, bool checked) = 0;
  virtual void Enable(int controlId, bool enabled) = 0;
  virtual void StartTimer(int timerId, int periodMs) = 0;
  virtual void StopTimer(int timerId) = 0;
  virtual void Show() = 0;
  // Destroys the window; the controller's OnDestroy runs as part of it.
  virtual void Destroy() = 0;
};

// Sets the text only when the control shows something else.
inline void SetTextIfChanged(DialogView& view, int controlId, const std::string& text) {
  if (view.Text(controlId) != text) view.SetText(controlId, text);
}

// Dialog commands shared by every template.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;  // the close box

}  // namespace castora
