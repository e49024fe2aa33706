#pragma once
// Desktop composition (DWM) read and switched through "DWMAPI", loaded by name: the
// library exists from Vista on only.
namespace castora {

class DesktopComposition {
 public:
  DesktopComposition();
  ~DesktopComposition();
  DesktopComposition(const DesktopComposition&) = delete;
  DesktopComposition& operator=(const DesktopComposition&) = delete;

  // False when composition is off or cannot be read.
  bool Enabled() const;
  // Switches composition on or off; false when the library or the call fails.
  bool Enable(bool on) const;

 private:
  void* library_ = nullptr;  // HMODULE
};

// On systems older than Windows 8 (where composition can be switched off) makes sure it
// is on, as the capture thread wants it at its start and end.
void EnsureCompositionOnBeforeWindows8();

}  // namespace castora
