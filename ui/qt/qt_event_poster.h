#pragma once
// The event poster of a Qt object: Post() queues a PostedMessageEvent for the object
// (any thread); the object's customEvent hands it to its controller on the object's
// thread. Posting to an object that is gone is dropped.
#include <QEvent>
#include <QObject>
#include <memory>
#include <mutex>

#include "platform/event_poster.h"

namespace castora {

class PostedMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  PostedMessageEvent(uint32_t message, uintptr_t wparam, intptr_t lparam)
      : QEvent(EventType()), message(message), wparam(wparam), lparam(lparam) {}
  const uint32_t message;
  const uintptr_t wparam;
  const intptr_t lparam;
};

class QtEventPoster : public EventPoster {
 public:
  explicit QtEventPoster(QObject* target);
  ~QtEventPoster() override;
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  // The target is going away: later posts are dropped.
  void Detach();

 private:
  std::mutex mutex_;
  QObject* target_;
};

}  // namespace castora
