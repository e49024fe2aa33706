#pragma once
// Process-wide values that the settings loader derives from the settings file and that
// the settings menu and dialogs change. Worker threads read them when a stream starts.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace castora {

enum EncoderKind : int { kEncoderX264 = 0, kEncoderOpenH264 = 1, kEncoderHwMft = 3 };
enum MirrorMode : int { kMirrorViaPin6 = 0, kMirrorViaPin8 = 1, kMirrorViaCast = 2 };

struct SettingsValues {
  std::atomic<int> transmitAudio{1};
  std::atomic<int> lowLatencyMouse{1};     // "CfgMouseAcc"
  std::atomic<int> drawCursorAtStart{0};   // the capture's draw-cursor start-up value: !lowLatencyMouse
  std::atomic<int> x264Chosen{1};
  std::atomic<int> openH264Chosen{0};
  std::atomic<int> hwMftChosen{0};
  std::atomic<int> hwAcceleration{1};      // "CfgEncodeAlgorithm_HWACC"
  std::atomic<uint8_t> hwAccelerationByte{1};  // the copy the encoder front end reads
  std::atomic<int> openH264Missing{0};
  std::atomic<int> hwMftPresent{0};        // a hardware H.264 encoder exists on this system
  std::atomic<int> encoderKind{kEncoderX264};
  std::atomic<int> mirrorMode{kMirrorViaPin6};
  std::atomic<int> queryServerPort{10022};
  std::atomic<int> pingTimeoutSeconds{10};
  std::atomic<int> autoCntRevMEnable{0};   // as read from the file
  std::atomic<int> extendedScreenToggle{0};
  // The extended screen needs the virtual-monitor driver here and its device did not
  // open (set at start): the menu does not offer it.
  std::atomic<int> extendedScreenUnavailable{0};
  std::atomic<int> extendedScreenRequest{0};

  // Texts, read and written on the user-interface thread; guarded for the odd worker reader.
  std::string QueryServerIp() const;
  void SetQueryServerIp(std::string text);
  std::string AutoRevMirrorIpText() const;
  void SetAutoRevMirrorIpText(std::string text);
  std::string AutoCntingIpText() const;
  void SetAutoCntingIpText(std::string text);

  void ResetToInitial();  // values before the first load

 private:
  mutable std::mutex textMutex_;
  std::string queryServerIp_;
  std::string autoRevMirrorIp_;
  std::string autoCntingIp_;
};

extern SettingsValues g_settings;

}  // namespace castora
