// castora.exe's main dialog as a user sees it, from another process: in each mirror mode
// the controls shown and hidden, their texts and key pixels of a screenshot (saved as
// PNG under the screenshot folder); and its size and the places of its controls against
// the dialog's formulas for the desktop it runs on (run-castora-on-desktop.sh runs this
// on desktops of several widths).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win/wide_text.h"
#include "tests/support/win/window_screenshot.h"
#include "tests/ui/windows/castora_program.h"
#include "ui/core/control_ids.h"
#include "ui/core/main_dialog_layout.h"

namespace castora {
namespace {

constexpr DWORD kDialogWaitMs = 30000;
constexpr DWORD kSearchTickMs = 2500;  // Cast mode: the first empty tick of the list timer shows the status
constexpr DWORD kExitWaitMs = 30000;
constexpr int kTolerance = 24;

struct Rgb {
  int r, g, b;
};
const Rgb kPanel{234, 234, 234};

std::string ScreenshotFolder() {
  std::filesystem::path folder = std::filesystem::path(CASTORA_SCREENSHOT_DIR);
  std::filesystem::create_directories(folder);
  return folder.string();
}

Rgb At(const test::Picture& shot, int x, int y) {
  const uint32_t p = shot.Pixel(x, y);
  return {static_cast<int>(p >> 16), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

std::string ControlText(HWND dialog, int id) {
  wchar_t text[256] = {};
  SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return win::Narrow(text);
}

bool Near(const test::Picture& shot, int x, int y, Rgb want) {
  const Rgb got = At(shot, x, y);
  return std::abs(got.r - want.r) <= kTolerance && std::abs(got.g - want.g) <= kTolerance &&
         std::abs(got.b - want.b) <= kTolerance;
}

// The program with its settings in one mirror mode, ended by closing its main dialog.
class RunningCastora {
 public:
  explicit RunningCastora(const char* pin6, const char* pin8, const char* cast) {
    test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", pin6}, {"CfgMirrorMode_ViaPin8", pin8},
                                {"CfgMirrorMode_ViaCast", cast}, {"AutoCntRevMEnable", "0"}});
    started_ = program_.Start();
    if (started_) dialog_ = program_.WaitMainDialog(kDialogWaitMs);
  }
  ~RunningCastora() {
    if (!dialog_) return;
    PostMessageW(dialog_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program_.WaitExit(kExitWaitMs)) << "the program did not end after its main dialog closed";
    EXPECT_EQ(program_.ExitCode(), 0u);
  }
  HWND dialog() const { return dialog_; }

 private:
  test::CastoraProgram program_;
  bool started_ = false;
  HWND dialog_ = nullptr;
};

struct ModeCase {
  const char* name;
  const char* pin6;
  const char* pin8;
  const char* cast;
  std::vector<int> shown;
  std::vector<int> hidden;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class MainDialogModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MainDialogModes, ShowsTheControlsOfItsModeAndItsPictures) {
  const ModeCase& c = GetParam();
  RunningCastora castora(c.pin6, c.pin8, c.cast);
  const HWND dialog = castora.dialog();
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  if (std::string(c.name) == "Cast") Sleep(kSearchTickMs);
  else Sleep(500);
  ASSERT_TRUE(IsWindowVisible(dialog));

  for (int id : c.shown) EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, id))) << "control " << id << " shown";
  for (int id : c.hidden) EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << "control " << id << " hidden";
  if (std::string(c.name) == "Cast") {
    EXPECT_EQ(ControlText(dialog, ctl::IDC_STATUS), "No Found Device,Please Check!");
  } else {
    EXPECT_EQ(ControlText(dialog, ctl::IDC_PROMPT), "Please Input the PinCode:\n");
    for (int id : ctl::IDC_PIN_BOXES) EXPECT_EQ(ControlText(dialog, id), "-");
  }

  RECT area{};
  GetWindowRect(dialog, &area);
  SetForegroundWindow(dialog);
  Sleep(300);
  const test::Picture shot = test::CaptureScreenArea(area);
  EXPECT_TRUE(test::SavePng(shot, ScreenshotFolder() + "\\main-dialog-" + c.name + ".png"));
  // The panel below the controls, the red close disc and the yellow minimise disc.
  EXPECT_TRUE(Near(shot, shot.width / 2, shot.height - 6, kPanel)) << "background panel";
  RECT close{}, minimise{};
  GetWindowRect(GetDlgItem(dialog, ctl::IDC_BT_CLOSE), &close);
  GetWindowRect(GetDlgItem(dialog, ctl::IDC_BT_MIN), &minimise);
  const Rgb disc = At(shot, close.left - area.left + 3, (close.top + close.bottom) / 2 - area.top);
  EXPECT_TRUE(disc.r > 150 && disc.g < 110 && disc.b < 110)
      << "close disc red, got " << disc.r << "," << disc.g << "," << disc.b;
  const Rgb minimiseDisc = At(shot, (minimise.left + minimise.right) / 2 - area.left, minimise.top - area.top + 3);
  EXPECT_TRUE(minimiseDisc.r > 180 && minimiseDisc.g > 140 && minimiseDisc.b < 110)
      << "minimise disc yellow, got " << minimiseDisc.r << "," << minimiseDisc.g << "," << minimiseDisc.b;
  if (std::string(c.name) != "Cast") {
    // A "-" is drawn in black in the middle of the first box of the row.
    RECT box{};
    GetWindowRect(GetDlgItem(dialog, ctl::IDC_PIN_BOXES[1]), &box);
    bool dark = false;
    for (int y = box.top; y < box.bottom && !dark; ++y)
      for (int x = box.left; x < box.right && !dark; ++x) {
        const Rgb p = At(shot, x - area.left, y - area.top);
        dark = p.r < 60 && p.g < 60 && p.b < 60;
      }
    EXPECT_TRUE(dark) << "the first PIN box shows its \"-\"";
  }
}

const int kPinPanel[] = {ctl::IDC_PADLOCK, ctl::IDC_PROMPT, 1037, 1039, 1040, 1041, 1042, 1043};
std::vector<int> With(std::initializer_list<int> extra) {
  std::vector<int> ids(std::begin(kPinPanel), std::end(kPinPanel));
  ids.insert(ids.end(), extra);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(
    EachMirrorMode, MainDialogModes,
    ::testing::Values(
        ModeCase{"Pin6", "1", "0", "0", With({ctl::IDC_BT_MENU, ctl::IDC_BT_MIN, ctl::IDC_BT_CLOSE}),
                 {1038, 1046, ctl::IDC_LIST, ctl::IDC_STATUS, ctl::IDC_BT_CONNECT, ctl::IDC_BT_MIRROR,
                  ctl::IDC_BT_REVMIRROR}},
        ModeCase{"Pin8", "0", "1", "0", With({1038, 1046, ctl::IDC_BT_MENU, ctl::IDC_BT_MIN, ctl::IDC_BT_CLOSE}),
                 {ctl::IDC_LIST, ctl::IDC_STATUS, ctl::IDC_BT_CONNECT, ctl::IDC_BT_MIRROR, ctl::IDC_BT_REVMIRROR}},
        ModeCase{"Cast", "0", "0", "1",
                 {ctl::IDC_STATUS, ctl::IDC_BT_MENU, ctl::IDC_BT_MIN, ctl::IDC_BT_CLOSE},
                 {ctl::IDC_LIST, ctl::IDC_PADLOCK, ctl::IDC_PROMPT, 1038, 1037, 1039, 1040, 1041, 1042, 1043, 1046,
                  ctl::IDC_BT_CONNECT, ctl::IDC_BT_MIRROR, ctl::IDC_BT_REVMIRROR}}),
    [](const ::testing::TestParamInfo<ModeCase>& mode) { return std::string(mode.param.name); });

// A mirror-mode command of the settings menu closes the main dialog and the shell builds
// a new one in the new mode (settings read again); three changes leave one program.
TEST(MainDialogRebuild, MirrorModeCommandsBringTheDialogBackInTheNewMode) {
  constexpr int kViaCast = 32782, kViaPin6 = 32783, kViaPin8 = 32788;
  struct Case {
    int command;
    int shownBox;  // a PIN box only this mode shows; 0: none
    bool prompt;
  } cases[] = {{kViaPin6, 1037, true}, {kViaPin8, 1046, true}, {kViaCast, 0, false}};
  test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "0"}, {"CfgMirrorMode_ViaPin8", "0"},
                              {"CfgMirrorMode_ViaCast", "1"}, {"AutoCntRevMEnable", "0"}});
  test::CastoraProgram program;
  ASSERT_TRUE(program.Start());
  HWND dialog = program.WaitMainDialog(kDialogWaitMs);
  ASSERT_NE(dialog, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
    HWND rebuilt = nullptr;
    for (DWORD waited = 0; waited < kDialogWaitMs && (!rebuilt || rebuilt == dialog); waited += 100) {
      Sleep(100);
      rebuilt = IsWindow(dialog) ? nullptr : program.WaitMainDialog(0);
    }
    ASSERT_NE(rebuilt, nullptr) << "no new main dialog";
    dialog = rebuilt;
    Sleep(300);
    EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, ctl::IDC_PROMPT)) != 0, c.prompt);
    if (c.shownBox) {
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, c.shownBox)));
    }
  }
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(program.WaitExit(kExitWaitMs));
  EXPECT_EQ(program.ExitCode(), 0u);
}

// Dragging the background moves the dialog only with the left button alone.
TEST(MainDialogDragging, MovesWithTheLeftButtonAloneOnly) {
  struct Case {
    const char* name;
    DWORD down, up;
    WORD heldKey;  // 0: none
    bool moves;
  } cases[] = {
      {"left button", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0, true},
      {"left button with Shift", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, VK_SHIFT, false},
      {"right button", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0, false},
  };
  constexpr int kDx = 40, kDy = 25;
  RunningCastora castora("0", "0", "1");
  const HWND dialog = castora.dialog();
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  auto send = [](DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
    Sleep(150);
  };
  auto key = [](WORD vk, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags;
    SendInput(1, &in, sizeof in);
    Sleep(50);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT before{};
    GetWindowRect(dialog, &before);
    // A point of the panel below the title band, away from every control.
    const POINT press{(before.left + before.right) / 2, before.bottom - 6};
    SetCursorPos(press.x, press.y);
    Sleep(150);
    if (c.heldKey) key(c.heldKey, 0);
    send(c.down);
    SetCursorPos(press.x + kDx / 2, press.y + kDy / 2);
    Sleep(150);
    SetCursorPos(press.x + kDx, press.y + kDy);
    Sleep(150);
    send(c.up);
    if (c.heldKey) key(c.heldKey, KEYEVENTF_KEYUP);
    Sleep(300);
    RECT after{};
    GetWindowRect(dialog, &after);
    EXPECT_EQ(after.left - before.left, c.moves ? kDx : 0);
    EXPECT_EQ(after.top - before.top, c.moves ? kDy : 0);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
  }
}

// The control's rectangle inside the dialog.
PixelRect Inside(HWND dialog, int id) {
  RECT d{}, r{};
  GetWindowRect(dialog, &d);
  GetWindowRect(GetDlgItem(dialog, id), &r);
  return {r.left - d.left, r.top - d.top, r.right - r.left, r.bottom - r.top};
}

TEST(MainDialogSize, FollowsTheFormulasForThisDesktop) {
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  if (const char* expected = std::getenv("CASTORA_EXPECTED_DESKTOP_WIDTH")) {
    ASSERT_EQ(desktop.right - desktop.left, std::atoi(expected)) << "the desktop the wrapper made";
  }
  const MainDialogLayout want = ComputeMainDialogLayout(desktop.left, desktop.top, desktop.right, desktop.bottom);
  RunningCastora castora("0", "1", "0");  // Pin8: every PIN box is shown
  const HWND dialog = castora.dialog();
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  RECT d{};
  GetWindowRect(dialog, &d);
  EXPECT_EQ((PixelRect{d.left, d.top, d.right - d.left, d.bottom - d.top}), want.dialog);
  struct Place {
    int id;
    PixelRect rect;
  } places[] = {
      {ctl::IDC_LIST, want.list},       {ctl::IDC_BT_CLOSE, want.close},     {ctl::IDC_BT_MIN, want.minimise},
      {ctl::IDC_BT_MENU, want.settings}, {ctl::IDC_PADLOCK, want.padlock},  {ctl::IDC_BT_CONNECT, want.connect},
      {ctl::IDC_BT_MIRROR, want.mirror}, {ctl::IDC_BT_REVMIRROR, want.revMirror}, {ctl::IDC_STATUS, want.status},
      {ctl::IDC_PROMPT, want.prompt},
  };
  for (const Place& p : places) {
    const PixelRect got = Inside(dialog, p.id);
    EXPECT_EQ(got, p.rect) << "control " << p.id << " at " << got.x << "," << got.y << " " << got.width << "x"
                           << got.height << ", formula " << p.rect.x << "," << p.rect.y << " " << p.rect.width << "x"
                           << p.rect.height;
  }
  for (size_t i = 0; i < want.pinBoxes.size(); ++i)
    EXPECT_EQ(Inside(dialog, ctl::IDC_PIN_BOXES[i]), want.pinBoxes[i]) << "PIN box " << ctl::IDC_PIN_BOXES[i];
}

// Rows of the picture's area (desktop coordinates, rows counted from its top) that hold
// a pixel near the colour.
std::vector<int> InkRows(const test::Picture& shot, const RECT& window, const RECT& area, Rgb colour) {
  std::vector<int> rows;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (Near(shot, x - window.left, y - window.top, colour)) {
        rows.push_back(y - area.top);
        break;
      }
  return rows;
}

// The status line (red text) is sized to its box on every desktop width the dialog's
// formulas serve: the text is not cut at the bottom of its line (a cut leaves ink in the
// line's last row). run_on_desktop.sh runs this on several desktop widths, in English and
// in Chinese.
TEST(MainDialogText, StatusLineFitsItsBox) {
  const Rgb kStatusRed{255, 0, 0};
  RunningCastora castora("0", "0", "1");  // Cast: the status line tells that no receiver was found
  const HWND dialog = castora.dialog();
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  Sleep(kSearchTickMs);
  const std::string status = ControlText(dialog, ctl::IDC_STATUS);
  ASSERT_FALSE(status.empty());
  if (const char* language = std::getenv("CASTORA_EXPECTED_UI_LANGUAGE")) {
    const bool chinese = std::string(language) == "zh";
    const bool wide = std::any_of(status.begin(), status.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(chinese, wide) << "status text \"" << status << "\" in the wrong language";
  }
  RECT window{}, line{};
  GetWindowRect(dialog, &window);
  GetWindowRect(GetDlgItem(dialog, ctl::IDC_STATUS), &line);
  SetForegroundWindow(dialog);
  Sleep(300);
  const test::Picture shot = test::CaptureScreenArea(window);
  const std::string language = std::getenv("CASTORA_EXPECTED_UI_LANGUAGE") ? std::getenv("CASTORA_EXPECTED_UI_LANGUAGE") : "default";
  EXPECT_TRUE(test::SavePng(shot, ScreenshotFolder() + "\\main-dialog-text-" +
                                      std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "-" + language + ".png"));

  const std::vector<int> statusRows = InkRows(shot, window, line, kStatusRed);
  const int lineHeight = line.bottom - line.top;
  ASSERT_FALSE(statusRows.empty()) << "no status text drawn";
  EXPECT_LT(statusRows.back(), lineHeight - 1) << "the status text reaches the bottom of its " << lineHeight
                                                << "-pixel line: cut";
  EXPECT_GT(statusRows.back() - statusRows.front() + 1, lineHeight / 3) << "the status text is too small to read";
}

}  // namespace
}  // namespace castora
