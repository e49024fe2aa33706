/*
 * Hosts the main dialog: it computes the layout, creates the controls and gives a
 * MainDialogController this window as its view, list view and access object. Clicks, list
 * notifications, timers and posted messages reach the controller inside Enter, which counts how
 * deeply such calls are nested. DestroyDialog relies on that count to put off deletion while a
 * controller call is still on the stack. Work that may start on another thread, such as
 * RowsChanged and MessageBox, is queued to the window's thread.
 */
#include "ui/qt/main_dialog_window.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimerEvent>

#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/reverse_player_port.h"
#include "ui/core/string_table.h"
#include "ui/qt/dialog_fonts.h"
#include "ui/qt/input_dialog_window.h"
#include "ui/qt/owner_drawn_buttons.h"
#include "ui/qt/receiver_list.h"

// The pictures are compiled into this library; a static library needs them registered.
static void InitPictureResources() { Q_INIT_RESOURCE(castora_resources); }

namespace castora {
namespace {

const QColor kBackgroundColour(234, 234, 234);

QPixmap Picture(const char* name, bool large) {
  return QPixmap(QStringLiteral(":/pictures/%1_%2.bmp").arg(name, large ? "large" : "small"));
}

QRect ToQRect(const PixelRect& r) { return QRect(r.x, r.y, r.width, r.height); }

// Static texts end in a line feed; the label shows the line alone.
QString DisplayText(const QString& text) {
  QString shown = text;
  while (shown.endsWith('\n')) shown.chop(1);
  return shown;
}

// An empty rectangle selects the primary screen; with no screen at all a 1920 by 1080 desktop at
// the origin is assumed.
QRect DesktopRect(const QRect& given) {
  if (!given.isEmpty()) return given;
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

}  // namespace

MainDialogWindow::MainDialogWindow(MainDialogEnvironment env)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), env_(std::move(env)), poster_(this) {
  setObjectName(QStringLiteral("castora-main-dialog"));
  // Closing the window must not delete it: deletion goes through DestroyDialog, which waits for
  // running controller calls.
  setAttribute(Qt::WA_DeleteOnClose, false);
  InitPictureResources();
  const QRect desk = DesktopRect(env_.desktop);
  // The right and bottom edges are passed as left + width and top + height because QRect::right()
  // is one less: a 1920-wide desktop at 0 gives 1920 here, not 1919.
  layout_ = ComputeMainDialogLayout(desk.left(), desk.top(), desk.left() + desk.width(), desk.top() + desk.height());
  background_ = QPixmap(QStringLiteral(":/pictures/background.bmp"));
  setFixedSize(layout_.dialog.width, layout_.dialog.height);
  move(layout_.dialog.x, layout_.dialog.y);
  setFont(TemplateFont(layout_.pictures.large));
  // The controls must exist before the controller starts, since FocusList and SelectedAddress use
  // list_ without a null check.
  BuildControls();

  // Made before the controller, which receives only a raw pointer to it.
  if (env_.makeReverse) reverse_ = env_.makeReverse(&poster_);
  MainDialogDeps deps;
  deps.view = this;
  deps.listView = this;
  deps.self = &poster_;
  deps.devices = env_.devices;
  deps.run = env_.run;
  deps.reverse = reverse_.get();
  deps.hooks = env_.hooks;
  deps.access = this;
  deps.makeSession = env_.makeSession;
  deps.makeQueryClient = env_.makeQueryClient;
  deps.thisPcAddress = env_.thisPcAddress;
  deps.ownVersion = env_.ownVersion;
  controller_ = std::make_unique<MainDialogController>(std::move(deps));
  // Runs after controller_ is assigned, so calls back into this window, such as RequiredVersion,
  // can already reach the controller.
  controller_->Initialize();
}

MainDialogWindow::~MainDialogWindow() {
  // Set first, so that a DestroyDialog call made during the teardown below returns at once instead
  // of scheduling a second deletion.
  destroying_ = true;
  CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc WM_DESTROY\n");
  if (env_.hooks) env_.hooks->OnMainDialogClosing();
  // The timers end before the controller they call. With the table emptied, a StopTimer call
  // during the controller's destruction finds nothing to kill.
  for (int qtTimer : timers_) killTimer(qtTimer);
  timers_.clear();
  // The controller goes before reverse_, because it was given a raw pointer to it. The poster is
  // detached after both, so it still exists for them while they shut down, and later posts are
  // dropped.
  controller_.reset();
  reverse_.reset();
  poster_.Detach();
  if (env_.onDestroyed) env_.onDestroyed();
}

void MainDialogWindow::AddControl(int id, QWidget* w, const PixelRect& r, bool visible) {
  w->setGeometry(ToQRect(r));
  w->setVisible(visible);
  // This table is how the flows address widgets by id. It does not own them: each widget is a
  // child of the window and dies with it.
  controls_.insert(id, w);
}

void MainDialogWindow::BuildControls() {
  const bool large = layout_.pictures.large;
  list_ = new ReceiverList(this, [this](int code) { Enter([&] { controller_->OnListNotify(code); }); });
  AddControl(ctl::IDC_LIST, list_, layout_.list, false);
  list_->SetUp(layout_.list.width);

  struct TextButtonSpec {
    int id;
    QColor normal, pressed;
    PixelRect rect;
  };
  // The third button has the same colour in both states, so a press shows only through the
  // one-pixel shift of its text.
  const TextButtonSpec buttons[] = {
      {ctl::IDC_BT_CONNECT, QColor(48, 97, 153), QColor(36, 72, 114), layout_.connect},
      {ctl::IDC_BT_MIRROR, QColor(95, 186, 125), QColor(75, 160, 115), layout_.mirror},
      {ctl::IDC_BT_REVMIRROR, QColor(255, 51, 51), QColor(255, 51, 51), layout_.revMirror},
  };
  for (const TextButtonSpec& b : buttons) {
    auto* button = new TextButton(b.normal, b.pressed, this);
    // Copied because the click comes long after this loop, when the array that b refers to no
    // longer exists.
    const int id = b.id;
    connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
    AddControl(id, button, b.rect, false);
  }

  auto* status = new QLabel(this);
  status->setAlignment(Qt::AlignCenter);
  status->setStyleSheet(QStringLiteral("color: rgb(255,0,0); background: transparent;"));
  AddControl(ctl::IDC_STATUS, status, layout_.status, false);

  auto* prompt = new QLabel(this);
  prompt->setAlignment(Qt::AlignCenter);
  prompt->setFont(YaHeiFont(layout_.promptFontHeight));
  prompt->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
  AddControl(ctl::IDC_PROMPT, prompt, layout_.prompt, false);

  const QFont pinFont = YaHeiFont(layout_.pinFontHeight);
  for (int i = 0; i < 8; ++i) {
    // The dash is set on the label directly, not through SetControlText, so ControlText returns an
    // empty string for a box until the flows write to it.
    auto* box = new QLabel(QStringLiteral("-"), this);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(pinFont);
    box->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    AddControl(ctl::IDC_PIN_BOXES[i], box, layout_.pinBoxes[i], false);
  }

  struct PictureSpec {
    int id;
    const char* name;
    PixelRect rect;
    bool visible;
  };
  const PictureSpec pictures[] = {
      {ctl::IDC_BT_MENU, "settings", layout_.settings, true},
      {ctl::IDC_BT_MIN, "minimise", layout_.minimise, true},
      {ctl::IDC_BT_CLOSE, "close", layout_.close, true},
      {ctl::IDC_PADLOCK, "padlock", layout_.padlock, false},
  };
  for (const PictureSpec& p : pictures) {
    auto* button = new PictureButton(Picture(p.name, large), this);
    const int id = p.id;
    if (id != ctl::IDC_PADLOCK) {  // the padlock reacts to nothing
      connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
    }
    AddControl(id, button, p.rect, p.visible);
  }
}

// Returns the stored text with its trailing line feeds, which DisplayText removes only from what a
// label shows. An id that was never set gives an empty string.
std::string MainDialogWindow::ControlText(int id) const { return texts_.value(id).toStdString(); }

void MainDialogWindow::ShowControl(int id, bool show) {
  if (QWidget* w = Control(id)) w->setVisible(show);
}

void MainDialogWindow::EnableControl(int id, bool enable) {
  if (QWidget* w = Control(id)) w->setEnabled(enable);
}

void MainDialogWindow::SetControlText(int id, const std::string& textUtf8) {
  const QString text = QString::fromUtf8(textUtf8);
  // Stored even when no widget has this id; the casts below then yield null and nothing is drawn.
  // Buttons get the text unchanged, while labels get it without trailing line feeds.
  texts_.insert(id, text);
  QWidget* w = Control(id);
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(DisplayText(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
}

void MainDialogWindow::MessageBox(const std::string& text, const std::string& caption) {
  // The strings are captured by value because the lambda may run after the caller has returned.
  auto show = [this, t = QString::fromUtf8(text), c = QString::fromUtf8(caption)] {
    // A reference into the table, so assigning to it below records the new box. The QPointer turns
    // null by itself once a dismissed box is deleted.
    QPointer<QMessageBox>& shown = messageBoxes_[c + QLatin1Char('\n') + t];
    if (shown) shown->close();  // deleted on close
    auto* box = new QMessageBox(QMessageBox::Question, c, t, QMessageBox::Ok, this);
    shown = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("castora-message-box"));
    // Non-modal and shown without a nested loop, so the caller carries on while the box is open.
    box->setModal(false);
    box->show();
  };
  // Widgets may be touched only on their own thread. Since this window is the context object, Qt
  // drops the queued call if the window is destroyed first.
  if (QThread::currentThread() == thread()) show();
  else QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void MainDialogWindow::StartTimer(int id, int periodMs) {
  // Starting a running id replaces its timer. Without this the old Qt timer would keep firing with
  // no entry in timers_ to stop it by.
  StopTimer(id);
  timers_.insert(id, startTimer(periodMs));
}

void MainDialogWindow::StopTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  killTimer(it.value());
  timers_.erase(it);
}

void MainDialogWindow::timerEvent(QTimerEvent* e) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it.value() == e->timerId()) {
      // The id is copied, and the loop is left right after the call, because OnTimer may start or
      // stop timers, which changes timers_ and invalidates the iterator.
      const int id = it.key();
      Enter([&] { controller_->OnTimer(id); });
      return;
    }
  }
}

void MainDialogWindow::Minimise() { showMinimized(); }

void MainDialogWindow::Restore() {
  if (isMinimized()) showNormal();
}

void MainDialogWindow::ShowDialog() {
  show();
  raise();
  activateWindow();
}

CursorPoint MainDialogWindow::CursorPos() {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

void MainDialogWindow::ShowListMenu() {
  const bool chinese = CurrentUiLanguage() == UiLanguage::SimplifiedChinese;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("castora-list-menu"));
  struct Item {
    int id;
    const char* english;
    const char* chinese;
  };
  for (const Item& item : {Item{menu_cmd::kManage, "Manage", "管理"}, Item{menu_cmd::kSearchIp, "Search IP", "搜索IP"}}) {
    const int id = item.id;
    menu->addAction(QString::fromUtf8(chinese ? item.chinese : item.english), this, [this, id] { Command(id); });
  }
  raise();
  activateWindow();
  const QPoint at = QCursor::pos();
  // popup() returns at once, so the choice arrives later through Command. Subtracting the height
  // puts the menu's bottom edge at the cursor: with the cursor at y 500 and a menu 60 high, its
  // top is at 440.
  menu->popup(QPoint(at.x(), at.y() - menu->sizeHint().height()));
}

void MainDialogWindow::ShowSettingMenu() {
  if (!env_.hooks) return;
  const QPoint at = QCursor::pos();
  env_.hooks->ShowSettingMenu(*this, at.x(), at.y());
}

void MainDialogWindow::OpenInputDialog(InputDialogKind kind) { InputDialogWindow::Open(kind); }

void MainDialogWindow::FocusList() { list_->setFocus(); }

// Blocks the calling thread: on the window's thread nothing is painted and no timer or message is
// handled meanwhile. ms must not be negative, as the cast would turn it into a huge value.
void MainDialogWindow::PauseUi(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

// May be called from inside a controller call. For a click, Command has raised depth_ to 1, so
// only the pending flag is set here and Enter requests the deletion when the count returns to 0.
// Outside any such call depth_ is 0 and the deletion is requested here. Repeated calls do nothing.
void MainDialogWindow::DestroyDialog() {
  if (destroyPending_ || destroying_) return;
  destroyPending_ = true;
  hide();
  // A popup of this dialog still tracking ends now, so its loop returns.
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  if (depth_ == 0) {
    deleteRequested_ = true;
    deleteLater();
  }
}

std::string MainDialogWindow::SelectedAddress() { return list_->SelectedAddress(); }

void MainDialogWindow::RowsChanged() {
  // Any thread: the rows are re-read on the window's thread.
  QMetaObject::invokeMethod(
      this, [this] { if (env_.devices) list_->SyncRows(*env_.devices); }, Qt::QueuedConnection);
}

void MainDialogWindow::RequestRebuild() {
  // Stored before the post, so that whatever handles the close message already sees 0.
  g_exitOnClose.store(0);
  poster_.Post(WM_CLOSE_MESSAGE, 0, 0);
}

// Without a session the program's own version is reported; the two getters below fall back to
// "0.0.0" and 0 in the same way.
void MainDialogWindow::RequiredVersion(int* major, int* minor, int* build) {
  SessionPort* s = controller_ ? controller_->Session() : nullptr;
  const VersionNumbers v = s ? s->RequiredVersion() : env_.ownVersion;
  *major = static_cast<int>(v.major);
  *minor = static_cast<int>(v.minor);
  *build = static_cast<int>(v.build);
}

std::string MainDialogWindow::ReceiverVersionText() {
  SessionPort* s = controller_ ? controller_->Session() : nullptr;
  return s ? s->ReceiverVersionText() : std::string("0.0.0");
}

uint32_t MainDialogWindow::SentFrameCounter() {
  SessionPort* s = controller_ ? controller_->Session() : nullptr;
  return s ? s->SentFrameCounter() : 0;
}

void MainDialogWindow::customEvent(QEvent* e) {
  // Messages queued before DestroyDialog can still arrive afterwards and are dropped here, so the
  // controller starts no new work in a dialog that is going away. The type check also makes the
  // cast below valid.
  if (e->type() != PostedMessageEvent::EventType() || destroying_ || destroyPending_) return;
  const auto* m = static_cast<PostedMessageEvent*>(e);
  Enter([&] { controller_->OnMessage(m->message, m->wparam, m->lparam); });
}

void MainDialogWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isNull()) p.fillRect(rect(), kBackgroundColour);
  else p.drawPixmap(rect(), background_);
}

void MainDialogWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  pressCursor_ = e->globalPosition().toPoint();
  pressRect_ = geometry();
}

void MainDialogWindow::mouseMoveEvent(QMouseEvent* e) {
  // Moves only with the left button alone: no other button, no Shift, no Control.
  const bool leftAlone = e->buttons() == Qt::LeftButton &&
                         !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  if (!dragging_ || !leftAlone) return;
  // Measured from the press, not from the previous move, so no error builds up. With the press at
  // (500, 300) and the window at (100, 100), a cursor at (530, 290) moves it to (130, 90). If
  // Shift is held for a while, the next move without it catches up the full distance.
  const QPoint delta = e->globalPosition().toPoint() - pressCursor_;
  move(pressRect_.topLeft() + delta);
}

void MainDialogWindow::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing another button does not end the drag.
  if (e->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace castora
