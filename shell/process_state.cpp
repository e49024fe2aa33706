/*
 * Defines the shell's process-wide flags and address fields and puts them back to their start
 * values, with ResetProcessState calling each struct's own reset before it sets the two loose
 * flags.
 */
#include "shell/process_state.h"

#include <algorithm>
#include <cstring>

namespace castora {

TraceSwitches g_trace;
AutoRevMirrorState g_autorevm;
std::atomic<int> g_charForwarding{1};
std::atomic<int> g_exitOnClose{0};

namespace {
constexpr const char kDefaultAutoAddress[] = "192.168.48.1";
}

void TraceSwitches::ResetToInitial() {
  mainWndProc = 0;
  mainDlgWndProc = 0;
  netFinder = 0;
  sampleDesktop = 1;
  encode = 0;
  avDataSender = 0;
  costOfVideo = 0;
  costOfAudio = 0;
  ignoreVersion = 1;
  commandHandle = 0;
  manager = 0;
  reverseMirror = 0;
}

std::string IpFieldText(const IpField& field) {
  return std::string(field.data(), strnlen(field.data(), field.size()));
}

void SetIpField(IpField& field, const std::string& text) {
  field.fill(0);
  // The zero fill above also supplies the terminator, since at most 15 of the 16 bytes are copied:
  // a 20-byte text keeps its first 15.
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size() - 1));
}

void AutoRevMirrorState::ResetToInitial() {
  Enable = 1;
  OnOff = 1;
  SetIpField(RevMirrorIP, kDefaultAutoAddress);
  SetIpField(CntingIP, kDefaultAutoAddress);
  SetIpField(TargetIP, kDefaultAutoAddress);
}

void ResetProcessState() {
  g_trace.ResetToInitial();
  g_autorevm.ResetToInitial();
  g_charForwarding = 1;
  g_exitOnClose = 0;
}

}  // namespace castora
