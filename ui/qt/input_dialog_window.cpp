/*
 * Shows the frameless prompts that take one line of text and keeps a table with one slot per kind.
 * Open fills the slot, Find reads it and the destructor clears it. The wording, the initial text
 * and the verdict on the input come from InputDialogs: Submit closes the window only when that
 * object accepts the text, and the destructor then tells it that the kind is closed.
 */
#include "ui/qt/input_dialog_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include "ui/core/input_dialogs.h"

namespace castora {
namespace {

const QColor kDialogBrush(36, 39, 41);
const QColor kRed(188, 0, 0);
const QColor kGreen(0, 188, 0);

// Dialog units of the templates' 8-point face, in pixels.
QRect Dlu(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

QLabel* ColouredText(QWidget* parent, const QString& text, const QColor& colour, const QRect& r) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
  label->setGeometry(r);
  return label;
}

const char* ObjectName(InputDialogKind kind) {
  switch (kind) {
    case InputDialogKind::ManagerPassword: return "castora-input-manager-password";
    case InputDialogKind::DevicePassword: return "castora-input-device-password";
    case InputDialogKind::SearchIp: return "castora-input-search-ip";
  }
  return "";
}

// Indexed by the enum value, so the kinds must stay within 0 to 2. The pointers do not own the
// windows, which delete themselves on close.
InputDialogWindow* g_open[3] = {nullptr, nullptr, nullptr};

}  // namespace

InputDialogWindow* InputDialogWindow::Open(InputDialogKind kind) {
  auto* w = new InputDialogWindow(kind);
  // The slot is overwritten without a check, so the caller must not open a kind that is already
  // open.
  g_open[static_cast<int>(kind)] = w;
  w->show();
  w->raise();
  w->activateWindow();
  w->edit_->setFocus();
  return w;
}

InputDialogWindow* InputDialogWindow::Find(InputDialogKind kind) { return g_open[static_cast<int>(kind)]; }

InputDialogWindow::InputDialogWindow(InputDialogKind kind)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), kind_(kind) {
  setObjectName(QString::fromLatin1(ObjectName(kind)));
  // close() only schedules the deletion, so Find keeps returning the window until the event loop
  // has run the destructor.
  setAttribute(Qt::WA_DeleteOnClose);
  // 200 by 117 units give 300 by 190 pixels: 200 * 3 / 2 = 300, and 117 * 13 / 8 = 190 after
  // integer division.
  const QRect size = Dlu(0, 0, 200, 117);
  setFixedSize(size.width(), size.height());
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);

  const InputDialogs& logic = InputDialogs::Instance();
  const QString prompt = QString::fromStdString(logic.Prompt(kind));
  QRect editRect;
  switch (kind) {
    case InputDialogKind::ManagerPassword:
      ColouredText(this, QString::fromStdString(logic.AddressText()), kRed, Dlu(41, 5, 113, 8));
      ColouredText(this, prompt, kGreen, Dlu(11, 49, 178, 8));
      editRect = Dlu(79, 65, 47, 14);
      break;
    case InputDialogKind::DevicePassword:
      ColouredText(this, prompt, kRed, Dlu(1, 43, 198, 8));
      editRect = Dlu(76, 62, 49, 14);
      break;
    case InputDialogKind::SearchIp:
      ColouredText(this, prompt, kGreen, Dlu(5, 37, 192, 16));
      editRect = Dlu(68, 63, 66, 14);
      break;
  }
  edit_ = new QLineEdit(this);
  edit_->setGeometry(editRect);
  edit_->setMaxLength(255);
  edit_->setText(QString::fromStdString(logic.InitialText(kind)));
  connect(edit_, &QLineEdit::returnPressed, this, &InputDialogWindow::Submit);

  // Centred on the desktop.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->geometry();
    move((desk.x() + desk.width()) / 2 - width() / 2, (desk.y() + desk.height()) / 2 - height() / 2);
  }
}

InputDialogWindow::~InputDialogWindow() {
  g_open[static_cast<int>(kind_)] = nullptr;
  InputDialogs::Instance().Closed(kind_);
}

void InputDialogWindow::Submit() {
  if (InputDialogs::Instance().Submit(kind_, edit_->text().toStdString())) close();
}

void InputDialogWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kDialogBrush);
  p.setPen(QColor(90, 94, 98));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so without the -1
  // the right and bottom edges would fall outside the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace castora
