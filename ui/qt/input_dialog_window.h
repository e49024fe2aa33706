#pragma once
// The dark one-line input dialogs (manager password, device password, address to
// search): centred on the desktop, a coloured prompt, one edit box; Enter submits.
// There is no way to cancel: the dialog goes away only when its input is accepted.
#include <QWidget>

#include "ui/core/main_view.h"

class QLineEdit;

namespace castora {

class InputDialogWindow : public QWidget {
 public:
  // Creates and shows the window of this kind (the caller made sure none is open).
  static InputDialogWindow* Open(InputDialogKind kind);
  // The open window of this kind, or null.
  static InputDialogWindow* Find(InputDialogKind kind);
  ~InputDialogWindow() override;

  QLineEdit* Edit() const { return edit_; }
  void Submit();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  explicit InputDialogWindow(InputDialogKind kind);
  InputDialogKind kind_;
  QLineEdit* edit_ = nullptr;
};

}  // namespace castora
