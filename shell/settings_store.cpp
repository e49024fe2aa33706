/*
 * Moves the shell's settings between the settings file and the process-wide values. LoadSettings
 * takes its keys from one snapshot, settles which encoder and mirror mode are in force, and copies
 * the automatic-connect values into g_autorevm. After that, the setters change memory first, write
 * the affected keys at once, and flag the session last, so that a stream restarts with the new
 * values. Mirror mode differs: the caller sets it in g_settings, and StoreMirrorMode writes it and
 * closes the main dialog instead of touching the session.
 */
#include "shell/settings_store.h"

#include "platform/app_data.h"
#include "platform/hardware_h264_encoder.h"
#include "platform/openh264_library.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/private_profile.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {
namespace k = settings_key;

namespace {
const char* Bool(int v) { return v ? "1" : "0"; }
void WriteBool(const char* key, int v) { WriteSettingText(key, Bool(v)); }
}  // namespace

std::string ConfigFolderPath() { return JoinPath(LocalAppDataFolder(), kConfigFolderName); }
std::string SettingsFilePath() { return JoinPath(ConfigFolderPath(), kSettingsFileName); }

// The app-data folder itself may be missing on a fresh account: every level is created.
bool EnsureConfigFolder() { return EnsureDirectoryPath(ConfigFolderPath()); }

std::string ReadSettingText(const char* key, const std::string& default_value) {
  return profile::ReadString(SettingsFilePath(), k::kSection, key, default_value, kSettingsTextChars);
}
int ReadSettingInt(const char* key, int default_value) {
  return profile::ReadInt(SettingsFilePath(), k::kSection, key, default_value);
}
void WriteSettingText(const char* key, const std::string& value) {
  // The profile writer can create the file but not its folder, so the folder has to exist first.
  EnsureConfigFolder();
  profile::WriteString(SettingsFilePath(), k::kSection, key, value);  // a refused write is traced, not shown
}

void LoadSettings() {
  EnsureConfigFolder();
  SettingsValues& s = g_settings;
  // One reading of the file for the whole load, however many keys it holds.
  const profile::Snapshot file(SettingsFilePath());
  auto readInt = [&file](const char* key, int default_value) {
    return file.ReadInt(k::kSection, key, default_value);
  };
  // Turns any non-zero number into 1. BuildSettingMenu checks an item only when its value is
  // exactly 1, so a key holding 2 must load as 1.
  auto readBool = [&readInt](const char* key, int default_value) { return readInt(key, default_value) != 0; };
  auto readText = [&file](const char* key, const std::string& default_value) {
    return file.ReadString(k::kSection, key, default_value, kSettingsTextChars);
  };

  s.transmitAudio = readBool(k::kTransmitAudio, 1);
  s.lowLatencyMouse = readBool(k::kMouseAcc, 1);
  s.drawCursorAtStart = s.lowLatencyMouse ? 0 : 1;

  s.x264Chosen = readBool(k::kEncodeX264, 1);
  s.openH264Chosen = readBool(k::kEncodeOpenH264, 0);
  s.hwMftChosen = readBool(k::kEncodeHwMft, 0);
  s.hwAcceleration = readBool(k::kEncodeHwAcc, 1);
  s.hwAccelerationByte = static_cast<uint8_t>(s.hwAcceleration.load());

  // Has to be known before the encoder is settled below, because a chosen OpenH264 depends on it.
  s.openH264Missing = OpenH264LibraryLoadable() ? 0 : 1;
  s.hwMftPresent = HardwareH264EncoderPresent() ? 1 : 0;

  // X264 outranks OpenH264, which outranks hwMFT. Keys of 0, 1, 1 in that order give OpenH264
  // where its library loads and X264 where it does not; 0, 0, 0 gives X264.
  if (s.x264Chosen) {
    s.encoderKind = kEncoderX264;
  } else if (s.openH264Chosen) {
    if (s.openH264Missing) {
      s.encoderKind = kEncoderX264;
      s.x264Chosen = 1;  // in memory only: the file still names OpenH264
    } else {
      s.encoderKind = kEncoderOpenH264;
    }
  } else {
    s.encoderKind = s.hwMftChosen ? kEncoderHwMft : kEncoderX264;
  }

  // The last non-zero key wins; with all three zero the mode keeps its previous value.
  if (readInt(k::kMirrorViaPin, 1)) s.mirrorMode = kMirrorViaPin6;
  // A missing key reads as 1, so a file with none of the three ends on Cast. A stored Pin8 (Pin6
  // 0, Pin8 1, Cast 0) is set here and left alone by the next test.
  if (readInt(k::kMirrorViaPin8, 1)) s.mirrorMode = kMirrorViaPin8;
  if (readInt(k::kMirrorViaCast, 1)) s.mirrorMode = kMirrorViaCast;

  s.SetQueryServerIp(readText(k::kQueryServerIp, kDefaultQueryServerHost));
  s.queryServerPort = readInt(k::kQueryServerPort, kDefaultQueryServerPort);
  s.pingTimeoutSeconds = readInt(k::kPingTimeout, kDefaultPingTimeoutSeconds);
  s.autoCntRevMEnable = readInt(k::kAutoCntRevMEnable, 0);
  s.SetAutoRevMirrorIpText(readText(k::kAutoRevMirrorIp, kDefaultAutoAddress));
  s.SetAutoCntingIpText(readText(k::kAutoCntingIp, kDefaultAutoAddress));

  // The file can switch this off but not back on: once Enable is 0, later loads keep it 0 whatever
  // the key holds, until something such as ResetToInitial sets it again.
  g_autorevm.Enable = g_autorevm.Enable ? s.autoCntRevMEnable.load() : 0;
  TraceF("g_autorevm.Enable:%d\n", g_autorevm.Enable.load());

  std::string rev = s.AutoRevMirrorIpText();
  TraceF("m_AutoRevMirrorIP:%s\n", rev.c_str());
  SetIpField(g_autorevm.RevMirrorIP, rev);
  // The target starts out equal to the reverse-mirror address. Both fields hold at most 15 bytes,
  // while the text in g_settings keeps up to 255 characters.
  SetIpField(g_autorevm.TargetIP, rev);

  std::string cnting = s.AutoCntingIpText();
  TraceF("m_AutoCntingIP:%s\n", cnting.c_str());
  SetIpField(g_autorevm.CntingIP, cnting);

  // The toggle has no key, so a load always starts it switched off.
  s.extendedScreenToggle = 0;
  s.extendedScreenRequest = 0;
}

void SetTransmitAudio(int on, SessionSettingsHook* session) {
  g_settings.transmitAudio = on ? 1 : 0;
  WriteBool(k::kTransmitAudio, on);
  if (session) session->SetResolutionChanged();
}

void SetLowLatencyMouse(int on, SessionSettingsHook* session) {
  g_settings.lowLatencyMouse = on ? 1 : 0;
  WriteBool(k::kMouseAcc, on);
  g_settings.drawCursorAtStart = on ? 0 : 1;
  if (session) {
    // The cursor flag goes first, so it is in place when the restart is signalled.
    session->SetSendCursor(on != 0);
    session->SetResolutionChanged();
  }
}

namespace {
void WriteEncoderKeys() {
  WriteBool(k::kEncodeX264, g_settings.x264Chosen);
  WriteBool(k::kEncodeOpenH264, g_settings.openH264Chosen);
  WriteBool(k::kEncodeHwMft, g_settings.hwMftChosen);
}
}  // namespace

// Switching an encoder off hands over to another, so each of the three choosers leaves exactly one
// flag at 1: X264 off gives OpenH264, OpenH264 off gives hwMFT, and hwMFT off gives X264.
void ChooseX264(int on, SessionSettingsHook* session) {
  g_settings.x264Chosen = on ? 1 : 0;
  g_settings.hwMftChosen = 0;
  g_settings.openH264Chosen = on ? 0 : 1;
  g_settings.encoderKind = on ? kEncoderX264 : kEncoderOpenH264;
  WriteEncoderKeys();
  if (session) session->SetResolutionChanged();
}

void ChooseOpenH264(int on, SessionSettingsHook* session) {
  g_settings.openH264Chosen = on ? 1 : 0;
  g_settings.x264Chosen = 0;
  g_settings.encoderKind = on ? kEncoderOpenH264 : kEncoderHwMft;
  g_settings.hwMftChosen = on ? 0 : 1;
  WriteSettingText(k::kEncodeX264, "0");
  WriteBool(k::kEncodeOpenH264, g_settings.openH264Chosen);
  WriteBool(k::kEncodeHwMft, g_settings.hwMftChosen);
  if (session) session->SetResolutionChanged();
}

void ChooseHwMft(int on, SessionSettingsHook* session) {
  g_settings.hwMftChosen = on ? 1 : 0;
  g_settings.openH264Chosen = 0;
  g_settings.encoderKind = on ? kEncoderHwMft : kEncoderX264;
  g_settings.x264Chosen = on ? 0 : 1;
  WriteEncoderKeys();
  if (session) session->SetResolutionChanged();
}

void SetHwAcceleration(int on, SessionSettingsHook* session) {
  g_settings.hwAcceleration = on ? 1 : 0;
  g_settings.hwAccelerationByte = on ? 1 : 0;
  WriteBool(k::kEncodeHwAcc, on);
  if (session) session->SetResolutionChanged();
}

void StoreMirrorMode(EventPoster* mainDialog) {
  int mode = g_settings.mirrorMode;
  // At most one key is written as 1, which lets the loader's last-one-wins tests find the same
  // mode again.
  WriteBool(k::kMirrorViaCast, mode == kMirrorViaCast);
  WriteBool(k::kMirrorViaPin, mode == kMirrorViaPin6);
  WriteBool(k::kMirrorViaPin8, mode == kMirrorViaPin8);
  // Cleared before the close is posted, because a 1 at the dialog's destruction would end the
  // program instead of rebuilding the dialog.
  g_exitOnClose = 0;
  if (mainDialog) mainDialog->Post(WM_CLOSE_MESSAGE, 0, 0);
}

std::string DefaultManagerPassword() {
  return ReadSettingText(k::kDefaultManagerPwd, kDefaultManagerPassword);
}

}  // namespace castora
