#pragma once
// Process-wide values of the application shell: the trace switches, the automatic
// reverse-mirror state and the two flags the message loop and the main dialog share.
// Flags polled by worker threads are atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace castora {

// The twelve trace switches. Ten are shown by the Debug dialog under their labels;
// the last two have no check box.
struct TraceSwitches {
  std::atomic<int> mainWndProc{0};      // "Main WndProc"
  std::atomic<int> mainDlgWndProc{0};   // "MainDlg WndProc" (main dialog, settings menu)
  std::atomic<int> netFinder{0};        // "NetFinder"
  std::atomic<int> sampleDesktop{1};    // "Thread SampleDestop"
  std::atomic<int> encode{0};           // "Thead Encode"
  std::atomic<int> avDataSender{0};     // "AVDataSender"
  std::atomic<int> costOfVideo{0};      // "Cost of Video"
  std::atomic<int> costOfAudio{0};      // "Cost of Audio"
  std::atomic<int> ignoreVersion{1};    // "Ignore Version" (not a trace: skips the version check)
  std::atomic<int> commandHandle{0};    // "Command Handle" (manager and query-server clients)
  std::atomic<int> manager{0};          // manager window (no check box)
  std::atomic<int> reverseMirror{0};    // reverse-mirror player and OpenH264 code (no check box)

  void ResetToInitial();
};

extern TraceSwitches g_trace;

// An IPv4 address as NUL-terminated ASCII text of at most 15 characters.
using IpField = std::array<char, 16>;
std::string IpFieldText(const IpField& field);
// Copies text cut to 15 bytes, NUL-terminated, rest of the field zero.
void SetIpField(IpField& field, const std::string& text);

// Automatic connect and reverse-mirror state.
struct AutoRevMirrorState {
  AutoRevMirrorState() { ResetToInitial(); }
  std::atomic<int> Enable{1};
  std::atomic<int> OnOff{1};
  IpField RevMirrorIP{};
  IpField CntingIP{};
  IpField TargetIP{};

  void ResetToInitial();  // Enable 1, OnOff 1, the three addresses "192.168.48.1"
};

extern AutoRevMirrorState g_autorevm;

extern std::atomic<int> g_charForwarding;  // 1: the message loop forwards typed characters to the main dialog (PIN modes)
extern std::atomic<int> g_exitOnClose;     // 1: destroying the main dialog ends the program; 0: rebuild

// Sets every value of this file to its initial value (process start).
void ResetProcessState();

}  // namespace castora
