#pragma once
// Drawing of the main dialog's owner-drawn buttons: the three text buttons (a solid fill
// by state, the text centred in white, grey when disabled) and the picture buttons (the
// picture copied unscaled to the top-left corner).
#include <windows.h>

namespace castora::win {

struct TextButtonColours {
  COLORREF normal;
  COLORREF pressed;
};

void DrawTextButton(const DRAWITEMSTRUCT& item, const TextButtonColours& colours);
void DrawPictureButton(const DRAWITEMSTRUCT& item, HBITMAP picture, int width, int height);

}  // namespace castora::win
