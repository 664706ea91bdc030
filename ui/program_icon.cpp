/*
 * Draws the program's picture with QPainter at a requested size and gathers several sizes of it
 * into one icon.
 */
#include "ui/program_icon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace ui {

// A page with a folded corner, the letter Я, and two arrows for the recoding.
QImage ProgramIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; this clears them to the transparent ground.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The drawing is laid out on a 32 by 32 grid: at size 64 the factor is 2, and x = 5 lands on
  // pixel 10.
  p.scale(size / 32.0, size / 32.0);
  const QPolygonF page({{5, 2}, {21, 2}, {27, 8}, {27, 30}, {5, 30}});
  p.setPen(QPen(QColor(40, 40, 90), 1.2));
  p.setBrush(QColor(250, 250, 240));
  p.drawPolygon(page);
  p.setBrush(QColor(210, 210, 230));
  p.drawPolygon(QPolygonF({{21, 2}, {21, 8}, {27, 8}}));
  QFont font;
  font.setBold(true);
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(QColor(180, 30, 30));
  p.drawText(QRectF(5, 5, 16, 16), Qt::AlignCenter, QStringLiteral("Я"));
  p.setPen(QPen(QColor(30, 90, 170), 2));
  p.drawLine(QPointF(9, 22), QPointF(23, 22));
  p.drawLine(QPointF(20, 19), QPointF(23, 22));
  p.drawLine(QPointF(9, 26), QPointF(23, 26));
  p.drawLine(QPointF(9, 26), QPointF(12, 29));
  p.end();
  return image;
}

// QPixmap needs the application object, so call this only once that exists.
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
  return icon;
}

}  // namespace ui
