#include "ui/qt/dialog_fonts.h"

#include <QStringList>

namespace castora {
namespace {
// A cell height counts the internal leading; the glyphs take about four fifths of it.
int GlyphPixels(int cellHeight) { return cellHeight * 4 / 5; }
}  // namespace

QFont YaHeiFont(int cellHeight) {
  QFont f;
  f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(GlyphPixels(cellHeight));
  return f;
}

QFont TemplateFont(bool largeSet) {
  QFont f;
  f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(largeSet ? 17 : 12);
  return f;
}

}  // namespace castora
