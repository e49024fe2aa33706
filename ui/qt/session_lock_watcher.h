#pragma once
// The desktop session's lock and unlock: the screen saver's ActiveChanged signal on the
// session bus (freedesktop and GNOME names) and the login manager's Lock / Unlock
// signals of this session on the system bus.
#include <QObject>
#include <functional>

#include "ui/core/desktop_session_event.h"

namespace castora {

class SessionLockWatcher : public QObject {
  Q_OBJECT
 public:
  explicit SessionLockWatcher(std::function<void(DesktopSessionEvent event)> report, QObject* parent = nullptr);
  // The login manager's object path of a session id ("/org/freedesktop/login1/session/_33" for "3").
  static QString Login1SessionPath(const QString& sessionId);

 private slots:
  void OnScreenSaverActive(bool active);
  void OnLock();
  void OnUnlock();

 private:
  std::function<void(DesktopSessionEvent)> report_;
};

}  // namespace castora
