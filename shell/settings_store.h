#pragma once
// The settings file ("Orvane/quarvocfg.ini" under the local application-data folder,
// section "Default"), its loader and the writers the settings menu uses.
#include <string>

#include "platform/event_poster.h"

namespace castora {

// Keys and their defaults, in the order the loader reads them.
namespace settings_key {
constexpr const char* kSection = "Default";
constexpr const char* kTransmitAudio = "CfgTransmitAudio";
constexpr const char* kMouseAcc = "CfgMouseAcc";
constexpr const char* kEncodeX264 = "CfgEncodeAlgorithm_X264";
constexpr const char* kEncodeOpenH264 = "CfgEncodeAlgorithm_OPENH264";
constexpr const char* kEncodeHwMft = "CfgEncodeAlgorithm_HWMFT";
constexpr const char* kEncodeHwAcc = "CfgEncodeAlgorithm_HWACC";
constexpr const char* kMirrorViaPin = "CfgMirrorMode_ViaPin";
constexpr const char* kMirrorViaPin8 = "CfgMirrorMode_ViaPin8";
constexpr const char* kMirrorViaCast = "CfgMirrorMode_ViaCast";
constexpr const char* kQueryServerIp = "QueryServerIP";
constexpr const char* kQueryServerPort = "QueryServerPort";
constexpr const char* kPingTimeout = "PingTOut";
constexpr const char* kAutoCntRevMEnable = "AutoCntRevMEnable";
constexpr const char* kAutoRevMirrorIp = "AutoRevMirrorIP";
constexpr const char* kAutoCntingIp = "AutoCntingIP";
constexpr const char* kDefaultManagerPwd = "DefaultManagerPwd";
}  // namespace settings_key

constexpr const char* kConfigFolderName = "Orvane";
constexpr const char* kSettingsFileName = "quarvocfg.ini";
constexpr const char* kDefaultQueryServerHost = "query.orvane.com";
constexpr int kDefaultQueryServerPort = 10022;
constexpr int kDefaultPingTimeoutSeconds = 10;
constexpr const char* kDefaultAutoAddress = "192.168.48.1";
constexpr const char* kDefaultManagerPassword = "88888888";
constexpr size_t kSettingsTextChars = 255;  // text keys are read into 256-character buffers

// What a writer may ask of the current receiver session (absent when none exists).
class SessionSettingsHook {
 public:
  virtual ~SessionSettingsHook() = default;
  // Sets the session's resolution-changed flag: a running stream restarts with the new setting.
  virtual void SetResolutionChanged() = 0;
  // The session's send-cursor flag (low-latency mouse).
  virtual void SetSendCursor(bool on) = 0;
};

// "<local app data>/Orvane" and "<local app data>/Orvane/quarvocfg.ini".
std::string ConfigFolderPath();
std::string SettingsFilePath();
// Creates the configuration folder (and the app-data folder above it) when missing.
bool EnsureConfigFolder();

// Reads every key into the process-wide values (g_settings, g_autorevm) and writes the
// loader's three trace lines.
void LoadSettings();

// The writers: each sets the process-wide values, writes its keys, then restarts a
// running stream through the session (when one exists).
void SetTransmitAudio(int on, SessionSettingsHook* session);
void SetLowLatencyMouse(int on, SessionSettingsHook* session);
void ChooseX264(int on, SessionSettingsHook* session);
void ChooseOpenH264(int on, SessionSettingsHook* session);
void ChooseHwMft(int on, SessionSettingsHook* session);
void SetHwAcceleration(int on, SessionSettingsHook* session);
// Writes the three mirror-mode keys from g_settings.mirrorMode, clears the
// exit-on-close flag and posts WM_CLOSE to the main dialog (which is then rebuilt).
void StoreMirrorMode(EventPoster* mainDialog);

// Plain key access for the Settings dialog and other readers of the same file.
std::string ReadSettingText(const char* key, const std::string& default_value);
int ReadSettingInt(const char* key, int default_value);
void WriteSettingText(const char* key, const std::string& value);

// The manager password offered by default in the manager-password dialog.
std::string DefaultManagerPassword();

}  // namespace castora
