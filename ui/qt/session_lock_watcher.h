#pragma once
// The desktop session's lock and unlock: the screen saver's ActiveChanged signal on the
// session bus (freedesktop and GNOME names) and the login manager's Lock / Unlock
// signals of this session on the system bus. Reports 7 (locked) and 8 (unlocked).
#include <QObject>
#include <functional>

namespace castora {

constexpr int kSessionLocked = 7;
constexpr int kSessionUnlocked = 8;

class SessionLockWatcher : public QObject {
  Q_OBJECT
 public:
  explicit SessionLockWatcher(std::function<void(int event)> report, QObject* parent = nullptr);
  // The login manager's object path of a session id ("/org/freedesktop/login1/session/_33" for "3").
  static QString Login1SessionPath(const QString& sessionId);

 private slots:
  void OnScreenSaverActive(bool active);
  void OnLock();
  void OnUnlock();

 private:
  std::function<void(int)> report_;
};

}  // namespace castora
