// The pointer drawn into GDI frames under Wine: a monochrome cursor's four AND/XOR
// cases, a colour cursor with alpha and one without, each placed by its hot spot over a
// window of known colour.
#include "capture/win/gdi_cursor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "capture/win/gdi_backend.h"
#include "tests/support/eventually.h"
#include "tests/support/win/window_thread.h"

namespace castora {
namespace {

// A busy machine may take a while to show a new window or cursor.
constexpr std::chrono::milliseconds kWindowPatience{15000};

using test::EventuallyWithin;
using test::WindowThread;

constexpr COLORREF kBackground = RGB(0x20, 0x40, 0x80);
constexpr int kWindowLeft = 100;
constexpr int kWindowTop = 100;
constexpr int kWindowSize = 300;
constexpr wchar_t kClass[] = L"CastoraTestCursorWindow";

HCURSOR g_cursor = nullptr;  // what the test window shows over itself

LRESULT CALLBACK CursorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(window, &r);
      HBRUSH brush = CreateSolidBrush(kBackground);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_SETCURSOR:
      SetCursor(g_cursor);
      return TRUE;
    case WM_APP:  // a new cursor to show
      SetCursor(g_cursor);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND CreateCursorWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CursorWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClass;
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kClass, L"", WS_POPUP, kWindowLeft, kWindowTop, kWindowSize,
                                kWindowSize, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return nullptr;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);
  return window;
}

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bgr& p) {
  return out << "(r" << int(p.r) << " g" << int(p.g) << " b" << int(p.b) << ")";
}

constexpr Bgr kBackgroundBgr{0x80, 0x40, 0x20};
constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kWhite{0xFF, 0xFF, 0xFF};
constexpr Bgr kInverted{0x7F, 0xBF, 0xDF};
constexpr Bgr kRed{0, 0, 0xFF};

Bgr PixelAt(const DataPacket& packet, int x, int y) {
  const uint8_t* p = packet.data + (static_cast<size_t>(y) * packet.param1 + x) * 4;
  return Bgr{p[0], p[1], p[2]};
}

// A 32 x 32 monochrome cursor in four bands of eight rows: AND 0/XOR 0, AND 0/XOR 1,
// AND 1/XOR 1, AND 1/XOR 0.
HCURSOR MonochromeBands(int hotX, int hotY) {
  std::vector<uint8_t> andPlane(32 * 4), xorPlane(32 * 4);
  for (int row = 0; row < 32; ++row) {
    const int band = row / 8;
    const uint8_t andByte = band >= 2 ? 0xFF : 0x00;
    const uint8_t xorByte = band == 1 || band == 2 ? 0xFF : 0x00;
    for (int b = 0; b < 4; ++b) {
      andPlane[row * 4 + b] = andByte;
      xorPlane[row * 4 + b] = xorByte;
    }
  }
  return CreateCursor(GetModuleHandleW(nullptr), hotX, hotY, 32, 32, andPlane.data(), xorPlane.data());
}

// A 16 x 16 colour cursor: the left half red, the right half given by rightPixel; the
// mask lets everything through, or only the left half.
HCURSOR ColourCursor(uint32_t leftPixel, uint32_t rightPixel, bool maskRightHalf, int hotX, int hotY) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return nullptr;
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) pixels[i * 16 + j] = j < 8 ? leftPixel : rightPixel;
  std::vector<uint8_t> maskBits(16 * 2, 0);
  if (maskRightHalf)
    for (int i = 0; i < 16; ++i) maskBits[i * 2 + 1] = 0xFF;
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
  ICONINFO icon{};
  icon.fIcon = FALSE;
  icon.xHotspot = static_cast<DWORD>(hotX);
  icon.yHotspot = static_cast<DWORD>(hotY);
  icon.hbmMask = mask;
  icon.hbmColor = colour;
  HCURSOR cursor = CreateIconIndirect(&icon);
  DeleteObject(mask);
  DeleteObject(colour);
  return cursor;
}

class CursorDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<WindowThread>(CreateCursorWindow);
    ASSERT_NE(window_->window(), nullptr);
  }
  void TearDown() override {
    window_.reset();
    if (g_cursor) DestroyCursor(g_cursor);
    g_cursor = nullptr;
  }

  // Shows the cursor with the pointer at (x, y) and captures the window's area with the
  // pointer drawn; false when the cursor never became the current one.
  bool CaptureWithCursor(HCURSOR cursor, int x, int y, DataPacket& packet, const ScreenRect& rect) {
    g_cursor = cursor;
    SetCursorPos(x, y);
    SendMessageW(window_->window(), WM_APP, 0, 0);
    const bool current = EventuallyWithin(kWindowPatience, [&] {
      CURSORINFO info{};
      info.cbSize = sizeof info;
      POINT at{};
      return GetCursorInfo(&info) && info.hCursor == cursor && (info.flags & CURSOR_SHOWING) && GetCursorPos(&at) &&
             at.x == x && at.y == y;
    });
    if (!current) return false;
    CaptureContext context;
    context.rect = rect;
    context.drawCursor = true;
    GdiBackend backend(context);
    if (!backend.Initialize()) return false;
    // The window may not be on the screen yet at the first capture.
    return EventuallyWithin(kWindowPatience, [&] {
      return backend.Capture(packet) == kCaptureFrame && PixelAt(packet, 2, 2) == kBackgroundBgr;
    });
  }

  std::unique_ptr<WindowThread> window_;
};

TEST_F(CursorDrawing, MonochromeCursorGivesBlackWhiteInvertedAndUnchangedBands) {
  const int hotX = 4, hotY = 6;
  HCURSOR cursor = MonochromeBands(hotX, hotY);
  ASSERT_NE(cursor, nullptr);
  const ScreenRect rect{kWindowLeft, kWindowTop, kWindowLeft + kWindowSize, kWindowTop + kWindowSize};
  const int pointerX = 200, pointerY = 180;
  DataPacket packet;
  ASSERT_TRUE(CaptureWithCursor(cursor, pointerX, pointerY, packet, rect));
  // The cursor's pixel (i, j) lies at the pointer minus the hot spot plus (i, j).
  const int left = pointerX - hotX - rect.left;
  const int top = pointerY - hotY - rect.top;
  const Bgr bands[] = {kBlack, kWhite, kInverted, kBackgroundBgr};
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      ASSERT_EQ(PixelAt(packet, left + j, top + i), bands[i / 8]) << "cursor row " << i << " column " << j;
    }
  }
  // Just outside the cursor's image the window is untouched.
  EXPECT_EQ(PixelAt(packet, left - 1, top), kBackgroundBgr);
  EXPECT_EQ(PixelAt(packet, left + 32, top), kBackgroundBgr);
  EXPECT_EQ(PixelAt(packet, left, top - 1), kBackgroundBgr);
}

TEST_F(CursorDrawing, ColourCursorsAreBlendedByAlphaAndThoseWithoutAlphaAreOpaqueWhereTheMaskIsClear) {
  struct Case {
    const char* name;
    uint32_t left, right;
    bool maskRight;
    Bgr expectedLeft, expectedRight;
  };
  const Case cases[] = {
      // Alpha 255 red on the left, alpha 0 on the right: the right stays the window.
      {"alpha cursor", 0xFFFF0000u, 0x00FFFFFFu, false, kRed, kBackgroundBgr},
      // No alpha at all: drawn opaque where the mask is 0, the masked half untouched.
      {"alpha-less cursor", 0x00FF0000u, 0x00000000u, true, kRed, kBackgroundBgr},
  };
  const ScreenRect rect{kWindowLeft, kWindowTop, kWindowLeft + kWindowSize, kWindowTop + kWindowSize};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int hotX = 3, hotY = 2;
    HCURSOR cursor = ColourCursor(c.left, c.right, c.maskRight, hotX, hotY);
    ASSERT_NE(cursor, nullptr);
    const int pointerX = 250, pointerY = 260;
    DataPacket packet;
    ASSERT_TRUE(CaptureWithCursor(cursor, pointerX, pointerY, packet, rect));
    const int left = pointerX - hotX - rect.left;
    const int top = pointerY - hotY - rect.top;
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 16; ++j) {
        ASSERT_EQ(PixelAt(packet, left + j, top + i), j < 8 ? c.expectedLeft : c.expectedRight)
            << "cursor row " << i << " column " << j;
      }
    }
    SetCursor(nullptr);
    g_cursor = nullptr;
    DestroyCursor(cursor);
  }
}

TEST_F(CursorDrawing, APointerLeftOfTheCapturedRectangleIsNotDrawnAndOneAboveItIsClipped) {
  HCURSOR cursor = MonochromeBands(0, 0);
  ASSERT_NE(cursor, nullptr);
  // The captured rectangle starts inside the window: the pointer at the window's left
  // edge is left of it; then a pointer 12 rows above it shows only its lower rows.
  const ScreenRect rect{kWindowLeft + 40, kWindowTop + 40, kWindowLeft + 240, kWindowTop + 240};
  DataPacket packet;
  ASSERT_TRUE(CaptureWithCursor(cursor, kWindowLeft + 30, kWindowTop + 60, packet, rect));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(PixelAt(packet, x, y), kBackgroundBgr) << x << "," << y;

  ASSERT_TRUE(CaptureWithCursor(cursor, rect.left + 50, rect.top - 12, packet, rect));
  // Cursor rows 12 .. 31 are at frame rows 0 .. 19: bands 1 (white), 2 (inverted), 3.
  for (int y = 0; y < 20; ++y) {
    const int cursorRow = y + 12;
    const Bgr expected = cursorRow < 16 ? kWhite : cursorRow < 24 ? kInverted : kBackgroundBgr;
    ASSERT_EQ(PixelAt(packet, 50, y), expected) << "frame row " << y;
  }
}

TEST(MakeAlphalessCursorOpaque, OnlyACursorWithoutAnyAlphaIsMadeOpaque) {
  std::vector<uint32_t> none = {0x00102030u, 0x00000000u, 0x00FFFFFFu};
  MakeAlphalessCursorOpaque(none.data(), none.size());
  EXPECT_EQ(none, (std::vector<uint32_t>{0xFF102030u, 0xFF000000u, 0xFFFFFFFFu}));
  std::vector<uint32_t> some = {0x00102030u, 0x01000000u, 0x00FFFFFFu};
  MakeAlphalessCursorOpaque(some.data(), some.size());
  EXPECT_EQ(some, (std::vector<uint32_t>{0x00102030u, 0x01000000u, 0x00FFFFFFu}));
}

}  // namespace
}  // namespace castora
