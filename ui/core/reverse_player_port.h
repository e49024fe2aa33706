#pragma once
// The reverse-mirror service (player window, queue, decoding thread). The player posts
// WM_EVENT_REVPLAYER (0 picture shown, 1 ended) to the main dialog.
namespace castora {

class DataPacketQueue;
class SessionPort;

class ReversePlayerPort {
 public:
  virtual ~ReversePlayerPort() = default;
  // Starts the service for the session's receiver; returns the reverse-mirror queue
  // the session's reader fills (null when the service could not provide one).
  virtual DataPacketQueue* Start(SessionPort* session) = 0;
  virtual void Stop(SessionPort* session) = 0;
};

}  // namespace castora
