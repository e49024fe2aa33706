#pragma once
// What the main dialog's flows ask of the receiver session (one per main dialog).
// The live form wraps AVDataSender; construction binds the dialog's event poster.
#include <cstdint>
#include <string>

#include "session/sharing_codes.h"
#include "shell/settings_store.h"

namespace castora {

class DataPacketQueue;

struct VersionNumbers {
  unsigned major = 0, minor = 0, build = 0;
};

class SessionPort : public SessionSettingsHook {
 public:
  // Returns false when the connection thread could not be started; does nothing while working.
  virtual bool Start(uint8_t stationId, const std::string& targetIp, const std::string& targetName,
                     PasswordMode passwordMode, const std::string& password) = 0;
  virtual void StopMirror() = 0;
  virtual void SetAVStreamPointer(DataPacketQueue* audio, DataPacketQueue* video, int width, int height) = 0;
  virtual void RequestSyncScreenWH(int width, int height) = 0;
  virtual void RequestRevMirror() = 0;
  virtual bool SendRequest(uint8_t group, uint8_t code) = 0;  // empty payload
  // Binds the reverse-mirror queue and starts the session's reverse-mirror reader.
  virtual bool StartRevMirror(DataPacketQueue* reverseQueue) = 0;
  virtual void CheckPassword(const std::string& passwordUtf8) = 0;
  virtual void ReadMacAddress() = 0;

  virtual SharingStatus DeviceStatus() const = 0;
  virtual void SetAutoStart(bool on) = 0;
  virtual void SetUiSharingCommand(SharingCommand command) = 0;
  virtual void SetHeartbeatEnabled(bool on) = 0;
  virtual void SetRequiredVersion(VersionNumbers version) = 0;
  virtual VersionNumbers RequiredVersion() const = 0;
  virtual VersionNumbers ReceiverVersion() const = 0;
  virtual std::string ReceiverVersionText() const = 0;
  virtual std::string TargetName() const = 0;  // UTF-8
  virtual int FrameRate() const = 0;
  virtual int Bitrate() const = 0;
  virtual int ResolutionCode() const = 0;
  virtual int StreamWidth() const = 0;
  virtual int StreamHeight() const = 0;
  virtual uint32_t SentFrameCounter() const = 0;
};

}  // namespace castora
