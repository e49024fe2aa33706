// The receiver's answers on the control channel, as the script says.
#include "tools/receiver-emu/emulator_impl.h"

namespace castora::emu {

using namespace proto;

// Takes the mutex itself to read the current station, so a caller must have released it: locking
// it twice on one thread would deadlock. The request's station and code go into the response so
// that it can be matched.
bool ReceiverEmulator::Impl::Respond(const CommandPacket& request, uint8_t result, const Payload& data) {
  uint8_t station;
  {
    std::lock_guard<std::mutex> lock(mutex);
    station = behaviour.stationId;
  }
  return Send(BuildReceiverResponse(station, result, request[kByteStation], CodeOf(request), data));
}

void ReceiverEmulator::Impl::OnPacket(const CommandPacket& p) {
  if (KindOf(p) != kKindRequest) return;  // responses and commands from the sender are only recorded
  // A unique_lock, because the cases that reply unlock before they call Respond or Send, while the
  // others keep it until return. The copy in b stays usable after the unlock; changes meant to
  // last must go to the members.
  std::unique_lock<std::mutex> lock(mutex);
  Behaviour b = behaviour;
  uint8_t sender = p[kByteStation];
  stats.senderStation = sender;
  switch (CodeOf(p)) {
    case HEARTBEAT:
      stats.heartbeatsReceived++;
      break;
    case SET_NAME:
    case SET_NAME_MORE: {
      // SET_NAME starts a new name and SET_NAME_MORE adds to it: pieces "Meeting " and "room" give
      // "Meeting room".
      if (CodeOf(p) == SET_NAME) namePieces.clear();
      const char* text = reinterpret_cast<const char*>(&p[kBytePayload]);
      // A piece that fills the whole payload has no terminator, so the scan also stops at
      // kPayloadSize.
      size_t n = 0;
      while (n < kPayloadSize && text[n] != '\0') ++n;
      namePieces.append(text, n);
      break;
    }
    case SET_MAC: {
      const char* text = reinterpret_cast<const char*>(&p[kBytePayload]);
      size_t n = 0;
      while (n < kPayloadSize && text[n] != '\0') ++n;
      stats.macText.assign(text, n);
      break;
    }
    case GET_VERSION: {
      Payload data{};
      // A longer version text is cut to kVersionTextBytes; a shorter one leaves zeros behind it.
      // The kByte constants count from the start of the packet, so kBytePayload is subtracted to
      // index the payload.
      size_t n = std::min(b.version.size(), kVersionTextBytes);
      std::copy_n(b.version.begin(), n, data.begin() + (kByteResponseData - kBytePayload));
      lock.unlock();
      Respond(p, kResultDone, data);
      break;
    }
    case GET_HOST_INFO: {
      Payload data{};
      data[kByteHostType - kBytePayload] = b.hostType;
      data[kByteHostFrameRate - kBytePayload] = b.hostFrameRate;
      data[kByteHostResolution - kBytePayload] = b.hostResolutionCode;
      lock.unlock();
      Respond(p, kResultDone, data);
      break;
    }
    case QUERY_PASSWORD: {
      Payload data{};
      // The answer is worked out before the next line changes the state. Without a required
      // password, the query alone marks the sender as authenticated.
      data[kBytePasswordNeeded - kBytePayload] = b.requirePassword && !authenticated ? 1 : 0;
      if (!b.requirePassword) authenticated = true;
      lock.unlock();
      Respond(p, kResultDone, data);
      break;
    }
    case CHECK_PASSWORD: {
      // A wrong password is refused here but does not take away an authentication gained earlier.
      bool ok = !b.requirePassword || PasswordOf(p) == b.password;
      if (ok) authenticated = true;
      lock.unlock();
      Respond(p, ok ? kResultDone : kResultRefused);
      break;
    }
    case SET_PASSWORD: {
      bool ok = !b.requirePassword || PasswordOf(p) == b.password;
      // Unlike CHECK_PASSWORD, a wrong password here also withdraws an earlier authentication. The
      // sender gets no response, only INVALIDATE_AUTH on failure.
      authenticated = ok;
      lock.unlock();
      if (!ok) Send(BuildCommand(b.stationId, INVALIDATE_AUTH, Payload{}));
      break;
    }
    case REQUEST_SEND: {
      // Leaves the request unanswered and the sharing state as it was.
      if (!b.answerRequestSend) break;
      // Another sender on the screen blocks the request even when the password is in order. A
      // refusal does not clear a share already running.
      bool refuse = b.refuseRequestSend || b.otherSenderStation != 0 || (b.requirePassword && !authenticated);
      if (!refuse) stats.sharing = true;
      Payload data{};
      data[kByteSendFrameRate - kBytePayload] = b.sendFrameRate;
      data[kByteSendResolution - kBytePayload] = b.sendResolutionCode;
      lock.unlock();
      Respond(p, refuse ? kResultRefused : kResultDone, data);
      // The status command follows the response, so the sender learns that its request was granted
      // before it is told that it is sharing.
      if (!refuse && b.reportSharing) {
        Payload status{};
        status[kByteDeviceStatus - kBytePayload] = SHARING_STATUS_SHARING;
        Send(BuildCommand(b.stationId, SET_DEVICE_STATUS, status));
      }
      break;
    }
    case REQUEST_STOP: {
      // A non-zero first byte names a station to drop, and the sender's own share goes on. The
      // member is changed, not the copy b, so that later requests see the receiver free; a station
      // that is not the current one is ignored.
      uint8_t drop = p[kBytePayload];
      if (drop != 0) {
        // the sender asks to drop another sender: the receiver is free again
        if (drop == behaviour.otherSenderStation) behaviour.otherSenderStation = 0;
        break;
      }
      stats.sharing = false;
      lock.unlock();
      if (b.reportStopped) {
        Payload status{};
        status[kByteDeviceStatus - kBytePayload] = SHARING_STATUS_CONNECT_OK;
        Send(BuildCommand(b.stationId, SET_DEVICE_STATUS, status));
      }
      break;
    }
    case GET_DEV_STATUS: {
      Payload data{};
      data[kByteDevStatusEcho - kBytePayload] = p[kBytePayload];
      data[kByteDevStatusType - kBytePayload] = b.hostType;
      // The order decides what is reported: another sender hides this sender's own share, and a
      // share hides a missing password. With otherSenderStation 5 and sharing true, the shown
      // station is 5.
      if (b.otherSenderStation != 0) {
        data[kByteDevStatusReceiver - kBytePayload] = kReceiverShowingSender;
        data[kByteDevStatusShownStation - kBytePayload] = b.otherSenderStation;
      } else if (stats.sharing) {
        data[kByteDevStatusReceiver - kBytePayload] = kReceiverShowingSender;
        data[kByteDevStatusShownStation - kBytePayload] = sender;
      } else if (b.requirePassword && !authenticated) {
        data[kByteDevStatusReceiver - kBytePayload] = kReceiverNeedsAuthentication;
      } else {
        data[kByteDevStatusReceiver - kBytePayload] = b.receiverStatusWhenIdle;
      }
      lock.unlock();
      Respond(p, kResultDone, data);
      break;
    }
    case SYNC_SCREEN_WH:
      // The screen size is little-endian but the cursor position below is big-endian: 1920 arrives
      // as bytes 80 07 here and as 07 80 there.
      stats.lastSyncWidth = GetU16LE(&p[kBytePayload]);
      stats.lastSyncHeight = GetU16LE(&p[kBytePayload + 2]);
      break;
    case CURSOR_ENABLE:
      stats.cursorEnable = p[kBytePayload];
      break;
    case CURSOR_POSITION:
      stats.cursorPositions++;
      stats.lastCursorX = GetU16BE(&p[kByteCursorX]);
      stats.lastCursorY = GetU16BE(&p[kByteCursorY]);
      break;
    default:
      break;  // announcements and codes the receiver only takes note of
  }
}

}  // namespace castora::emu
