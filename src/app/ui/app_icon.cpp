#include "app/ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace app::ui {

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = size / 16.0;
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), u));
    for (int i = 0; i < 4; ++i) {  // the pins
      const double y = (3.5 + 3 * i) * u;
      p.drawLine(QPointF(1 * u, y), QPointF(15 * u, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x28));
    p.drawRoundedRect(QRectF(3 * u, 1.5 * u, 10 * u, 13 * u), u, u);
    p.setBrush(QColor(0x30, 0xC0, 0x60));
    p.drawEllipse(QPointF(5.5 * u, 4 * u), 1.1 * u, 1.1 * u);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace app::ui
