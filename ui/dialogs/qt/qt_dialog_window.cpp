/*
 * Provides the window under the dialogs: controls are placed in dialog units, recorded by number
 * in controls_, and reached through that map by the view methods. Qt signals come out as the
 * onCommand, onCheckClicked and onTimer callbacks, which are looked up when they fire and so may
 * be set after the controls are added. The ways of ending share destroying_, which makes the
 * destruction steps run once. Destroy deletes the object later, so such a window must live on the
 * heap.
 */
#include "ui/dialogs/qt/qt_dialog_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>

namespace castora {

QString ToQ(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }

QFont ShellDialogFont() {
  QFont font;
  font.setFamilies({"MS Shell Dlg", "Tahoma", "DejaVu Sans", "Noto Sans CJK SC"});
  font.setPointSize(8);
  return font;
}

QFont SongTiFont(int pointSize) {
  QFont font;
  font.setFamilies({"宋体", "SimSun", "Noto Serif CJK SC", "Noto Sans CJK SC", "DejaVu Sans"});
  font.setPointSize(pointSize);
  return font;
}

void CentreOnDesktop(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // QRect::right() is left + width - 1. On a 1920-pixel-wide screen at the origin it is 1919, so a
  // window 400 wide goes to x 959 - 200 = 759.
  const QRect desktop = screen->geometry();
  const QSize size = window->frameGeometry().size();
  window->move(desktop.right() / 2 - size.width() / 2, desktop.bottom() / 2 - size.height() / 2);
}

namespace {

// The toolkit's timers, owned by the window they serve.
class QtDialogTimers : public DialogTimers {
 public:
  explicit QtDialogTimers(QObject* owner) : owner_(owner) {}
  void Start(int timerId, int periodMs, std::function<void()> fire) override {
    // The reference points into the map: a new id gets a null entry, filled below. A known id
    // reuses its timer.
    QTimer*& timer = timers_[timerId];
    if (!timer) {
      // The owner deletes the timer as its child; the map only refers to it.
      timer = new QTimer(owner_);
      timer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early: the login wait is 6 s, not 5.7
    }
    // Without this, a restarted timer would also call the function from its earlier start.
    timer->disconnect();
    QObject::connect(timer, &QTimer::timeout, owner_, std::move(fire));
    timer->start(periodMs);
  }
  void Stop(int timerId) override {
    auto it = timers_.find(timerId);
    if (it != timers_.end()) it->second->stop();
  }

 private:
  QObject* owner_;
  std::map<int, QTimer*> timers_;
};

}  // namespace

QtDialogWindow::QtDialogWindow(const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent), qtTimers_(std::make_unique<QtDialogTimers>(this)), timers_(qtTimers_.get()) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setModal(false);
  setFont(tmpl.font);
  setWindowTitle(QString::fromUtf8(tmpl.caption));
  // Dialog units: a quarter of the font's average character width, an eighth of its height.
  const QFontMetrics metrics(tmpl.font);
  // With an average width of 6 and a height of 13 the units are 1.5 and 1.625, so a 345 by 181
  // template becomes 518 by 294 pixels. DluRect needs both units before the size is set.
  unitX_ = metrics.averageCharWidth() / 4.0;
  unitY_ = metrics.height() / 8.0;
  setFixedSize(DluRect(0, 0, tmpl.widthDlu, tmpl.heightDlu).size());
}

QtDialogWindow::~QtDialogWindow() = default;

// The flag is set first, so a Destroy or close request made from onDestroy returns at once.
void QtDialogWindow::EnsureDestroyed() {
  if (destroying_) return;
  destroying_ = true;
  // The timer callbacks capture this window, and timers given through UseTimers outlive it, so
  // they must be stopped here.
  for (int timerId : startedTimers_) timers_->Stop(timerId);
  if (onDestroy) onDestroy();
}

QRect QtDialogWindow::DluRect(int x, int y, int w, int h) const {
  return QRect(qRound(x * unitX_), qRound(y * unitY_), qRound(w * unitX_), qRound(h * unitY_));
}

void QtDialogWindow::Place(QWidget* widget, int id, int x, int y, int w, int h) {
  widget->setGeometry(DluRect(x, y, w, h));
  // A second control with the same number would replace the first in lookups.
  if (id != 0) controls_[id] = widget;
}

QWidget* QtDialogWindow::Control(int controlId) const {
  auto it = controls_.find(controlId);
  return it == controls_.end() ? nullptr : it->second;
}

QWidget* QtDialogWindow::AddGroup(const char* text, int x, int y, int w, int h) {
  // A group title shows "&" as it stands (no keyboard mnemonic).
  auto* group = new QGroupBox(QString::fromUtf8(text).replace("&", "&&"), this);
  Place(group, 0, x, y, w, h);
  // Controls inside the frame are its siblings, not its children; at the bottom of the stack the
  // box cannot cover them.
  group->lower();
  return group;
}

QWidget* QtDialogWindow::AddLabel(int id, const char* text, int x, int y, int w, int h, Qt::Alignment align) {
  auto* label = new QLabel(QString::fromUtf8(text), this);
  label->setAlignment(align | Qt::AlignVCenter);
  Place(label, id, x, y, w, h);
  return label;
}

QWidget* QtDialogWindow::AddEdit(int id, int x, int y, int w, int h) {
  auto* edit = new QLineEdit(this);
  Place(edit, id, x, y, w, h);
  return edit;
}

QWidget* QtDialogWindow::AddDigitsEdit(int id, int x, int y, int w, int h, int maxDigits) {
  auto* edit = static_cast<QLineEdit*>(AddEdit(id, x, y, w, h));
  edit->setMaxLength(maxDigits);
  // The pattern also accepts an empty field. It governs typing, not setText, and is freed with the
  // edit.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

QAbstractButton* QtDialogWindow::AddCheckBox(int id, const char* text, int x, int y, int w, int h) {
  auto* box = new QCheckBox(QString::fromUtf8(text), this);
  Place(box, id, x, y, w, h);
  // clicked comes from the user and not from setChecked, so filling the dialog does not trigger
  // it. The box already holds its new state here.
  connect(box, &QCheckBox::clicked, this, [this, id] {
    if (onCheckClicked) onCheckClicked(id);
  });
  return box;
}

QAbstractButton* QtDialogWindow::AddButton(int id, const char* text, int x, int y, int w, int h, bool isDefault) {
  auto* button = new QPushButton(QString::fromUtf8(text), this);
  button->setDefault(isDefault);
  // Push buttons in a QDialog are auto-default unless told otherwise, and would become the default
  // on taking focus.
  button->setAutoDefault(isDefault);
  Place(button, id, x, y, w, h);
  connect(button, &QPushButton::clicked, this, [this, id] {
    if (onCommand) onCommand(id);
  });
  return button;
}

// An unknown number gives a null widget, which fails every cast and yields an empty text.
std::string QtDialogWindow::Text(int controlId) const {
  QWidget* w = Control(controlId);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQ(edit->text());
  if (auto* label = qobject_cast<QLabel*>(w)) return FromQ(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQ(button->text());
  return {};
}

void QtDialogWindow::SetText(int controlId, const std::string& text) {
  QWidget* w = Control(controlId);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(ToQ(text));
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(ToQ(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(ToQ(text));
}

bool QtDialogWindow::IsChecked(int controlId) const {
  auto* button = qobject_cast<QAbstractButton*>(Control(controlId));
  return button && button->isChecked();
}

void QtDialogWindow::SetChecked(int controlId, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(controlId))) button->setChecked(checked);
}

void QtDialogWindow::Enable(int controlId, bool enabled) {
  if (QWidget* w = Control(controlId)) w->setEnabled(enabled);
}

void QtDialogWindow::StartTimer(int timerId, int periodMs) {
  // The id stays in the set after StopTimer; EnsureDestroyed may stop it again.
  startedTimers_.insert(timerId);
  timers_->Start(timerId, periodMs, [this, timerId] {
    if (onTimer) onTimer(timerId);
  });
}

void QtDialogWindow::StopTimer(int timerId) { timers_->Stop(timerId); }

void QtDialogWindow::Show() {
  show();
  raise();
  activateWindow();
}

void QtDialogWindow::Destroy() {
  if (destroying_) return;
  EnsureDestroyed();
  hide();
  // Destroy is often reached from a button's own click signal, so immediate deletion would free
  // the button while its signal is still running.
  deleteLater();
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
  // Accepting the event would let Qt hide the window without the destruction steps.
  event->ignore();  // the controller decides; its command destroys the window
  if (destroying_) return;
  if (onCommand) onCommand(IDCANCEL);
  else Destroy();
}

// Replaces QDialog's reject, which would hide the window but leave its timers running.
void QtDialogWindow::reject() {
  if (destroying_) return;
  if (onCommand) onCommand(IDCANCEL);
  else Destroy();
}

}  // namespace castora
