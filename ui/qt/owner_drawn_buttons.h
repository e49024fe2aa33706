#pragma once
// The main dialog's owner-drawn buttons: text buttons filled with their colour (darker
// while pressed) with white text (grey when disabled), and picture buttons that copy
// their picture unscaled to their top-left corner.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace castora {

class TextButton : public QAbstractButton {
 public:
  TextButton(QColor normal, QColor pressed, QWidget* parent);
  // What one paint of this button draws, as a picture of the given size (tests).
  static void Paint(QPainter& p, const QRect& r, const QColor& fill, const QString& text, bool pressed, bool enabled);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor normal_, pressed_;
};

class PictureButton : public QAbstractButton {
 public:
  PictureButton(const QPixmap& picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap picture_;
};

}  // namespace castora
