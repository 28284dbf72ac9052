#include "window/icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quorvel {

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;

  // The tile: a rounded square of deep blue.
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0.03 * s, 0.03 * s, 0.94 * s, 0.94 * s), 0.16 * s, 0.16 * s);
  painter.fillPath(tile, QColor(0x1b, 0x3a, 0x5c));

  // Four by four cells, from bare soil to dense vegetation, with a missing (dark) cell as a lake.
  static const QColor kShades[] = {QColor(0xc8, 0xb0, 0x6e), QColor(0x9c, 0xc5, 0x4a),
                                   QColor(0x4f, 0xa0, 0x3c), QColor(0x1f, 0x6e, 0x2c)};
  static const int kPattern[4][4] = {{0, 1, 1, 2}, {1, 2, 3, 3}, {1, 3, -1, 3}, {2, 3, 3, 2}};
  const qreal inset = 0.17 * s, cell = 0.165 * s, gap = 0.012 * s;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const int shade = kPattern[row][column];
      const QRectF rect(inset + column * cell + gap, inset + row * cell + gap, cell - 2 * gap,
                        cell - 2 * gap);
      painter.fillRect(rect, shade < 0 ? QColor(0x0d, 0x1e, 0x30) : kShades[shade]);
    }
  }

  // A graticule over the cells: two curved meridians and a parallel, as a projection draws them.
  QPen pen(QColor(255, 255, 255, 230), std::max(1.0, 0.035 * s));
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (const qreal x : {0.38, 0.62}) {
    QPainterPath meridian;
    const qreal bend = (x - 0.5) * 0.5;
    meridian.moveTo(x * s, 0.12 * s);
    meridian.quadTo((x + bend) * s, 0.5 * s, x * s, 0.88 * s);
    painter.drawPath(meridian);
  }
  QPainterPath parallel;
  parallel.moveTo(0.12 * s, 0.55 * s);
  parallel.quadTo(0.5 * s, 0.45 * s, 0.88 * s, 0.55 * s);
  painter.drawPath(parallel);
  return image;
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawIcon(size)));
  return icon;
}

}  // namespace quorvel
