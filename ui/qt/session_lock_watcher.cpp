/*
 * Subscribes to lock signals on D-Bus and passes each one on through a single callback. The
 * constructor makes every subscription, and the slots then translate a signal into kLocked or
 * kUnlocked. No state is kept between signals, so a lock announced by two sources is reported
 * twice.
 */
#include "ui/qt/session_lock_watcher.h"

#include <QDBusConnection>

namespace castora {

SessionLockWatcher::SessionLockWatcher(std::function<void(DesktopSessionEvent)> report, QObject* parent)
    : QObject(parent), report_(std::move(report)) {
  QDBusConnection session = QDBusConnection::sessionBus();
  if (session.isConnected()) {
    // The empty service name accepts the signal from whichever program sends it on this path and
    // interface.
    session.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("ActiveChanged"), this, SLOT(OnScreenSaverActive(bool)));
    session.connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                    QStringLiteral("ActiveChanged"), this, SLOT(OnScreenSaverActive(bool)));
  }
  QDBusConnection system = QDBusConnection::systemBus();
  const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
  // The login manager's signals belong to one session object, so without a session id there is no
  // path to subscribe to.
  if (system.isConnected() && !sessionId.isEmpty()) {
    const QString path = Login1SessionPath(sessionId);
    const QString iface = QStringLiteral("org.freedesktop.login1.Session");
    system.connect(QStringLiteral("org.freedesktop.login1"), path, iface, QStringLiteral("Lock"), this, SLOT(OnLock()));
    system.connect(QStringLiteral("org.freedesktop.login1"), path, iface, QStringLiteral("Unlock"), this,
                   SLOT(OnUnlock()));
  }
}

QString SessionLockWatcher::Login1SessionPath(const QString& sessionId) {
  QString escaped;
  const QByteArray bytes = sessionId.toUtf8();
  for (int i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    // D-Bus paths allow few characters, so others become an underscore and two hex digits. A digit
    // is escaped only in first place: "3" gives "_33", while "c2" stays "c2".
    if (alpha || (digit && i > 0)) escaped += QChar(c);
    else escaped += QStringLiteral("_%1").arg(c, 2, 16, QChar('0'));
  }
  return QStringLiteral("/org/freedesktop/login1/session/") + escaped;
}

void SessionLockWatcher::OnScreenSaverActive(bool active) { report_(active ? DesktopSessionEvent::kLocked : DesktopSessionEvent::kUnlocked); }
void SessionLockWatcher::OnLock() { report_(DesktopSessionEvent::kLocked); }
void SessionLockWatcher::OnUnlock() { report_(DesktopSessionEvent::kUnlocked); }

}  // namespace castora
