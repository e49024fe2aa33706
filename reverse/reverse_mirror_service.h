#pragma once
// The reverse-mirror service: the receiver's own screen shown on this PC.
//
// The main dialog binds its host once (after creating its session), then:
//   on session event 8:  Start_ReverseMirror_Service();
//                        session binds ReverseMirror_Queue() and starts its reader;
//   on session event 1:  Stop_ReverseMirror_Service()  (after the session's reader ended).
// The player posts WM_EVENT_REVPLAYER (2029) to the main dialog: 0 when a picture is on
// screen (after the first picture and after each size change), 1 when the player ended.
// When the user closes the player window, the main dialog receives WM_COMMAND_MESSAGE
// with word parameter kConnectButtonId (the connect button), which ends the session.
#include <cstdint>

namespace castora {

class DataPacketQueue;
class EventPoster;
class PlayerUiFactory;
class ReverseTouchLink;

constexpr uint32_t WM_COMMAND_MESSAGE = 0x0111;  // a button pressed: wparam = control id
constexpr uintptr_t kConnectButtonId = 1001;      // the main dialog's connect button
constexpr uint32_t kReverseMirrorQueuePackets = 4;

struct ReverseMirrorHost {
  EventPoster* mainDialog = nullptr;    // receives 2029/0, 2029/1 and the connect-button press
  PlayerUiFactory* ui = nullptr;        // player windows and presenter (reverse/qt/qt_player_ui.h)
  ReverseTouchLink* session = nullptr;  // the session's reverse-touch channel; null: no session
};

// Binds the host (user-interface thread). Rebind the session when it is created or deleted.
void ReverseMirror_SetHost(const ReverseMirrorHost& host);
void ReverseMirror_SetSession(ReverseTouchLink* session);

// Opens the reverse-touch channel, creates the player window if none exists, the queue
// (4 packets) and the player thread. True when the player runs afterwards.
bool Start_ReverseMirror_Service();
// Hides the player window, stops and joins the player, deletes the queue and closes the
// reverse-touch channel. The window stays for the next start.
void Stop_ReverseMirror_Service();
// The queue the session's reverse-mirror reader fills; null while stopped.
DataPacketQueue* ReverseMirror_Queue();
// Closes the player window when one exists, as its close box does (display on).
void ReverseMirror_CloseWindow();

}  // namespace castora
