#pragma once
// The reverse-mirror service of the flows: Start_/Stop_ReverseMirror_Service with the
// session as its reverse-touch channel.
#include "reverse/reverse_mirror_service.h"
#include "ui/core/live/live_session.h"
#include "ui/core/reverse_player_port.h"

namespace castora {

class LiveReversePlayer : public ReversePlayerPort {
 public:
  // ui: the player windows (reverse/qt); mainDialog: receives 2029 events.
  LiveReversePlayer(EventPoster* mainDialog, PlayerUiFactory* ui) : mainDialog_(mainDialog), ui_(ui) {}

  DataPacketQueue* Start(SessionPort* session) override {
    ReverseMirror_SetHost({mainDialog_, ui_, dynamic_cast<LiveSession*>(session)});
    Start_ReverseMirror_Service();
    return ReverseMirror_Queue();
  }
  void Stop(SessionPort* session) override {
    ReverseMirror_SetSession(dynamic_cast<LiveSession*>(session));
    Stop_ReverseMirror_Service();
    ReverseMirror_SetSession(nullptr);
  }

 private:
  EventPoster* mainDialog_;
  PlayerUiFactory* ui_;
};

}  // namespace castora
