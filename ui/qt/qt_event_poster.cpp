/*
 * Turns Post calls into queued Qt events for one target until Detach clears it.
 */
#include "ui/qt/qt_event_poster.h"

#include <QCoreApplication>

namespace castora {

QEvent::Type PostedMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QtEventPoster::QtEventPoster(QObject* target) : target_(target) {}
QtEventPoster::~QtEventPoster() { Detach(); }

void QtEventPoster::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Posting under the lock means that once Detach has returned, no Post still running can reach
  // the target.
  if (target_) QCoreApplication::postEvent(target_, new PostedMessageEvent(message, wparam, lparam));
}

void QtEventPoster::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  target_ = nullptr;
}

}  // namespace castora
