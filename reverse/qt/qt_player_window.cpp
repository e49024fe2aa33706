/*
 * Carries the player's window requests to the user-interface thread and the window's input and
 * state back. Requests from other threads are queued to the window by its handle; size and
 * exposure come back as atomics, mouse input as calls to events_. The surface lock guards the
 * handle's window pointer: whoever holds it can rely on the window staying attached. Closing by
 * the close box, a key or a click ends in DestroyPlayerWindow, which detaches first, then takes
 * the native window down and reports the end.
 */
#include "reverse/qt/qt_player_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include "platform/trace.h"
#include "reverse/rev_touch.h"

namespace castora {
namespace {

// The windowed variant's button state; it lives for the process.
std::atomic<bool> g_revTouchPressed{false};

// This QRect constructor takes a size, not the right and bottom edges.
QRect ToQRect(const PlayerRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

// --- handle -------------------------------------------------------------------------

QtPlayerWindowLink::~QtPlayerWindowLink() {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  if (window_) {
    window_->ForgetEvents();
    window_->deleteLater();  // the window belongs to the user-interface thread
    window_ = nullptr;
  }
}

// The pointer is tested and the request queued under the surface lock, so Detach cannot clear it
// in between. A queued action has the window as its context object: Qt drops the action if the
// window is deleted before it runs.
template <typename F>
void QtPlayerWindowLink::OnWindowThread(F&& action) {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  if (!window_) return;
  QtPlayerWindow* window = window_;
  if (QThread::currentThread() == window->thread()) {
    action(window);
    return;
  }
  // Never wait for the user-interface thread: it may be joining the player.
  QMetaObject::invokeMethod(window, [window, action] { action(window); }, Qt::QueuedConnection);
}

void QtPlayerWindowLink::SetPlacementHidden(const PlayerRect& normal) {
  OnWindowThread([normal](QtPlayerWindow* w) { w->setGeometry(ToQRect(normal)); });
}

void QtPlayerWindowLink::MoveTopMost(const PlayerRect& rect) {
  OnWindowThread([rect](QtPlayerWindow* w) {
    w->setFlag(Qt::WindowStaysOnTopHint, true);
    w->setGeometry(ToQRect(rect));
  });
}

void QtPlayerWindowLink::ShowInForeground() {
  OnWindowThread([](QtPlayerWindow* w) {
    w->show();
    w->raise();
    w->requestActivate();
  });
}

void QtPlayerWindowLink::Hide() {
  OnWindowThread([](QtPlayerWindow* w) { w->hide(); });
}

void QtPlayerWindowLink::Close() {
  OnWindowThread([](QtPlayerWindow* w) { w->close(); });
}

// The answer can be out of date as soon as the lock is released, so the other calls test window_
// again themselves.
bool QtPlayerWindowLink::Exists() const {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  return window_ != nullptr;
}

void QtPlayerWindowLink::Attach(QtPlayerWindow* window) {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  window_ = window;
}

void QtPlayerWindowLink::Detach() {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  window_ = nullptr;
  exposed_.store(false);
}

void QtPlayerWindowLink::SetClientSize(int width, int height) {
  clientWidth_.store(width);
  clientHeight_.store(height);
}

// --- window -------------------------------------------------------------------------

QtPlayerWindow::QtPlayerWindow(PlayerWindowVariant variant, PlayerWindowEvents* events,
                               std::shared_ptr<QtPlayerWindowLink> link)
    : variant_(variant), events_(events), link_(std::move(link)) {
  // The surface type has to be set before create(), which makes the native window for it.
  setSurfaceType(QSurface::OpenGLSurface);
  if (variant_ == PlayerWindowVariant::kFullScreen) {
    setFlags(Qt::Window | Qt::FramelessWindowHint);
  } else {
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setTitle(QStringLiteral("Rev-Mirror"));
  }
  resize(444, 216);  // the dialog template's size until the first picture places it
  create();          // the native window exists from now on: the presenter may draw into it
  if (auto handle = link_.lock()) {
    // Qt sizes are device-independent: at a pixel ratio of 1.5, 444 x 216 becomes 666 x 324 device
    // pixels. The size is stored before Attach, so it is there once the window can be found.
    handle->SetClientSize(static_cast<int>(width() * devicePixelRatio()),
                        static_cast<int>(height() * devicePixelRatio()));
    handle->Attach(this);
  }
}

QtPlayerWindow::~QtPlayerWindow() {
  if (auto link = link_.lock(); link && !destroyed_) link->Detach();
}

void QtPlayerWindow::DestroyPlayerWindow() {
  if (destroyed_) return;
  destroyed_ = true;
  TraceF(variant_ == PlayerWindowVariant::kFullScreen ? "D3DFullDlg WM_DESTROY\n" : "WM_DESTROY\n");
  // This reference keeps the handle alive through the callback below, where the service drops its
  // own.
  std::shared_ptr<QtPlayerWindowLink> link = link_.lock();
  if (link) link->Detach();  // waits for a frame being drawn; nothing is drawn after this
  hide();
  destroy();
  if (events_) events_->OnPlayerWindowDestroyed(link.get());
  // Deferred, since the call can come from one of this window's own event handlers.
  deleteLater();
}

void QtPlayerWindow::closeEvent(QCloseEvent* event) {
  TraceF("WM_CLOSE\n");
  event->accept();
  DestroyPlayerWindow();
}

void QtPlayerWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:  // IDOK and IDCANCEL of a dialog
      DestroyPlayerWindow();
      return;
    default:
      QWindow::keyPressEvent(event);
  }
}

void QtPlayerWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (variant_ == PlayerWindowVariant::kFullScreen) {
    TraceF("WM_LBUTTONDOWN\n");
    // Queued, so that the window is not destroyed while its own mouse press is still being
    // delivered.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  g_revTouchPressed.store(true);
  SendTouch(kRevTouchPress, event);
}

void QtPlayerWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (variant_ != PlayerWindowVariant::kWindowed || event->button() != Qt::LeftButton) return;
  g_revTouchPressed.store(false);
  SendTouch(kRevTouchRelease, event);
}

void QtPlayerWindow::mouseMoveEvent(QMouseEvent* event) {
  // A drag is sent as repeated presses until the left button's release clears the flag.
  if (variant_ != PlayerWindowVariant::kWindowed || !g_revTouchPressed.load()) return;
  SendTouch(kRevTouchPress, event);
}

void QtPlayerWindow::SendTouch(int action, QMouseEvent* event) {
  if (!events_) return;
  // The picture fills the client area: positions are scaled over it, fractions kept.
  const QPointF p = event->position();
  // Position and size are both device-independent here, so their ratio needs no pixel-ratio
  // correction.
  events_->OnPlayerTouch(action, p.x(), p.y(), width(), height());
}

void QtPlayerWindow::resizeEvent(QResizeEvent* event) {
  if (auto link = link_.lock())
    link->SetClientSize(static_cast<int>(width() * devicePixelRatio()),
                        static_cast<int>(height() * devicePixelRatio()));
  QWindow::resizeEvent(event);
}

void QtPlayerWindow::exposeEvent(QExposeEvent* event) {
  // This event comes both when the window becomes exposed and when it stops being so, hence the
  // query.
  if (auto link = link_.lock()) link->SetExposed(isExposed());
  QWindow::exposeEvent(event);
}

}  // namespace castora
