/*
 * Defines the one SettingsValues object and the guarded access to its texts: the numbers are
 * atomics used directly, while the text getters copy and the setters replace a string under one
 * shared mutex.
 */
#include "shell/settings_values.h"

#include "shell/settings_store.h"

namespace castora {

SettingsValues g_settings;

std::string SettingsValues::QueryServerIp() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return queryServerIp_;
}
void SettingsValues::SetQueryServerIp(std::string text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  queryServerIp_ = std::move(text);
}
std::string SettingsValues::AutoRevMirrorIpText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return autoRevMirrorIp_;
}
void SettingsValues::SetAutoRevMirrorIpText(std::string text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  autoRevMirrorIp_ = std::move(text);
}
std::string SettingsValues::AutoCntingIpText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return autoCntingIp_;
}
void SettingsValues::SetAutoCntingIpText(std::string text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  autoCntingIp_ = std::move(text);
}

void SettingsValues::ResetToInitial() {
  transmitAudio = 1;
  lowLatencyMouse = 1;
  drawCursorAtStart = 0;
  x264Chosen = 1;
  openH264Chosen = 0;
  hwMftChosen = 0;
  hwAcceleration = 1;
  hwAccelerationByte = 1;
  openH264Missing = 0;
  hwMftPresent = 0;
  encoderKind = kEncoderX264;
  mirrorMode = kMirrorViaPin6;
  queryServerPort = kDefaultQueryServerPort;
  pingTimeoutSeconds = kDefaultPingTimeoutSeconds;
  autoCntRevMEnable = 0;
  extendedScreenToggle = 0;
  // LoadSettings leaves this value alone, so a reset has to come before the start-up step that
  // sets it.
  extendedScreenUnavailable = 0;
  extendedScreenRequest = 0;
  // The setters lock textMutex_ themselves, so this method must not hold it when calling them: a
  // std::mutex cannot be locked twice by one thread.
  SetQueryServerIp(kDefaultQueryServerHost);
  SetAutoRevMirrorIpText(kDefaultAutoAddress);
  SetAutoCntingIpText(kDefaultAutoAddress);
}

}  // namespace castora
