/*
 * Paints owner-drawn buttons into the device context handed over with the draw request. A text
 * button is filled first and then captioned from its window's own text and font; a picture button
 * is a plain bitmap copy. Nothing is kept between calls.
 */
#include "ui/win32/owner_drawn_buttons.h"

namespace castora::win {
namespace {
constexpr COLORREF kEnabledText = RGB(255, 255, 255);
constexpr COLORREF kDisabledText = RGB(88, 88, 88);
constexpr int kMaxTextChars = 100;
}  // namespace

void DrawTextButton(const DRAWITEMSTRUCT& item, const TextButtonColours& colours) {
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  HBRUSH fill = CreateSolidBrush(pressed ? colours.pressed : colours.normal);
  FillRect(item.hDC, &item.rcItem, fill);
  DeleteObject(fill);

  wchar_t text[kMaxTextChars + 1] = {};
  // The size passed counts the terminator, so a longer caption is cut at 100 characters. An empty
  // one leaves just the fill.
  const int length = GetWindowTextW(item.hwndItem, text, kMaxTextChars + 1);
  if (length <= 0) return;
  RECT area = item.rcItem;
  if (pressed) OffsetRect(&area, 1, 1);
  // The caption in the button's own font (WM_SETFONT), whatever the DC was given.
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
  const HGDIOBJ oldFont = font ? SelectObject(item.hDC, font) : nullptr;
  RECT measured = area;
  // DT_CALCRECT draws nothing, it only fits the rectangle to the wrapped text. The vertical
  // centring is done by hand because DT_VCENTER works on single lines only: text 20 high in an
  // area 50 high gets dy = 15.
  DrawTextW(item.hDC, text, length, &measured, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  // Centre the measured text in the item (integer halves of the differences).
  const int dx = ((area.right - area.left) - (measured.right - measured.left)) / 2;
  const int dy = ((area.bottom - area.top) - (measured.bottom - measured.top)) / 2;
  OffsetRect(&measured, area.left + dx - measured.left, area.top + dy - measured.top);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) ? kDisabledText : kEnabledText);
  DrawTextW(item.hDC, text, length, &measured, DT_WORDBREAK | DT_CENTER);
  if (oldFont) SelectObject(item.hDC, oldFont);
}

void DrawPictureButton(const DRAWITEMSTRUCT& item, HBITMAP picture, int width, int height) {
  if (!picture) return;
  HDC source = CreateCompatibleDC(item.hDC);
  HGDIOBJ old = SelectObject(source, picture);
  BitBlt(item.hDC, 0, 0, width, height, source, 0, 0, SRCCOPY);
  // The caller's bitmap has to leave the memory context before that is deleted.
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace castora::win
