// The suite's generated tool icon: a small receipt printer with a ticket coming out.
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "K72ToolWindow/tool_app.h"

namespace k72::toolwindow {
namespace {

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  // The ticket.
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 2, 14, 16));
  p.setPen(QPen(QColor(120, 120, 120), 1));
  for (int y = 6; y <= 14; y += 3) p.drawLine(QPointF(11, y), QPointF(21, y));
  // The printer body.
  QPainterPath body;
  body.addRoundedRect(QRectF(3, 14, 26, 14), 3, 3);
  p.setPen(QPen(QColor(20, 40, 70), 1.2));
  p.setBrush(QColor(40, 90, 160));
  p.drawPath(body);
  p.setBrush(QColor(20, 40, 70));
  p.drawRect(QRectF(8, 17, 16, 2));
  p.setBrush(QColor(120, 220, 120));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(23, 22, 3, 3));
  return pixmap;
}

}  // namespace

QIcon DefaultToolIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace k72::toolwindow
