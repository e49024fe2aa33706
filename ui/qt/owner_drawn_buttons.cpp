/*
 * Draws two flat kinds of button without the widget style, so no frame or focus mark appears.
 * TextButton chooses the fill from its press state and leaves the drawing to the static Paint,
 * which depends only on its arguments; PictureButton looks the same in every state.
 */
#include "ui/qt/owner_drawn_buttons.h"

#include <QPainter>

namespace castora {
namespace {
const QColor kEnabledText(255, 255, 255);
const QColor kDisabledText(88, 88, 88);
}  // namespace

TextButton::TextButton(QColor normal, QColor pressed, QWidget* parent)
    : QAbstractButton(parent), normal_(normal), pressed_(pressed) {}

void TextButton::Paint(QPainter& p, const QRect& r, const QColor& fill, const QString& text, bool pressed,
                       bool enabled) {
  p.fillRect(r, fill);
  if (text.isEmpty()) return;
  // Only the text moves by a pixel when pressed; the fill above keeps the full rectangle.
  const QRect item = pressed ? r.translated(1, 1) : r;
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  // For an item 100 wide at x 0, text measured 40 wide at x 30 is shifted by 60 / 2 - 30 = 0.
  const QRect measured = p.boundingRect(item, flags, text);
  // Centre the measured text in the item (integer halves of the differences).
  const QRect placed = measured.translated((item.width() - measured.width()) / 2 - (measured.x() - item.x()),
                                           (item.height() - measured.height()) / 2 - (measured.y() - item.y()));
  p.setPen(enabled ? kEnabledText : kDisabledText);
  p.drawText(placed, flags, text);
}

void TextButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  Paint(p, rect(), isDown() ? pressed_ : normal_, text(), isDown(), isEnabled());
}

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent) : QAbstractButton(parent), picture_(picture) {}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
}

}  // namespace castora
