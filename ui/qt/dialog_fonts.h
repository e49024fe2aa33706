#pragma once
// The faces the dialogs ask for, with fallbacks found on Linux desktops.
#include <QFont>

namespace castora {

// "微软雅黑" at a font cell height in pixels (PIN boxes, prompt).
QFont YaHeiFont(int cellHeight);
// The dialog template's "宋体", sized for the dialog's picture set.
QFont TemplateFont(bool largeSet);

}  // namespace castora
