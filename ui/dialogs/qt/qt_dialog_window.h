#pragma once
// A Qt dialog laid out like a dialog template: controls placed in dialog units (from the
// template font's average character width and height) and reached by their numbers.
// Implements DialogView; the concrete dialogs wire its callbacks to their controllers.
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ui/dialogs/dialog_timers.h"
#include "ui/dialogs/dialog_view.h"

class QAbstractButton;

namespace castora {

struct DialogTemplate {
  const char* caption;
  int widthDlu;
  int heightDlu;
  QFont font;
};

// "MS Shell Dlg" 8 and "宋体" 14 with the fallbacks this system has.
QFont ShellDialogFont();
QFont SongTiFont(int pointSize);
// Moves a window so that it is centred on the primary screen (integer halves).
void CentreOnDesktop(QWidget* window);

class QtDialogWindow : public QDialog, public DialogView {
 public:
  QtDialogWindow(const DialogTemplate& tmpl, QWidget* parent = nullptr);
  ~QtDialogWindow() override;

  // DialogView
  std::string Text(int controlId) const override;
  void SetText(int controlId, const std::string& text) override;
  bool IsChecked(int controlId) const override;
  void SetChecked(int controlId, bool checked) override;
  void Enable(int controlId, bool enabled) override;
  void StartTimer(int timerId, int periodMs) override;
  void StopTimer(int timerId) override;
  void Show() override;
  void Destroy() override;

  // The window's timers come from timers from now on (tests: a clock they move on); the
  // toolkit's timers otherwise. Call before the first StartTimer; timers outlive the window.
  void UseTimers(DialogTimers& timers) { timers_ = &timers; }

  bool IsDestroying() const { return destroying_; }
  QWidget* Control(int controlId) const;
  QRect DluRect(int x, int y, int w, int h) const;

  // Called with the command number of a push button or of the close box (IDCANCEL).
  std::function<void(int)> onCommand;
  std::function<void(int)> onCheckClicked;
  std::function<void(int)> onTimer;
  std::function<void()> onDestroy;

 protected:
  QWidget* AddGroup(const char* text, int x, int y, int w, int h);
  QWidget* AddLabel(int id, const char* text, int x, int y, int w, int h, Qt::Alignment align = Qt::AlignLeft);
  QWidget* AddEdit(int id, int x, int y, int w, int h);
  // An edit field that takes digits only, at most maxDigits of them.
  QWidget* AddDigitsEdit(int id, int x, int y, int w, int h, int maxDigits);
  QAbstractButton* AddCheckBox(int id, const char* text, int x, int y, int w, int h);
  QAbstractButton* AddButton(int id, const char* text, int x, int y, int w, int h, bool isDefault = false);
  void Place(QWidget* widget, int id, int x, int y, int w, int h);
  // Runs the destruction steps once; the concrete windows call it from their destructors
  // so that a window deleted without Destroy (its parent went) still runs them.
  void EnsureDestroyed();

  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape acts as the close box

 private:
  double unitX_ = 1.5;
  double unitY_ = 1.625;
  std::map<int, QWidget*> controls_;
  std::unique_ptr<DialogTimers> qtTimers_;
  DialogTimers* timers_;
  std::set<int> startedTimers_;
  bool destroying_ = false;
};

QString ToQ(const std::string& utf8);
std::string FromQ(const QString& text);

}  // namespace castora
