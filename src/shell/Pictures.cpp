/*
 * Paints the program's pictures in code. It draws a 1024×768 background with a vertical sky
 * gradient, a translucent band of hills, a fading sun and a shadowed title with a subtitle. It
 * also draws a 64-pixel application icon with a letter on a rounded square, and small round
 * toolbar icons whose colour and glyph are chosen by index.
 */
#include "shell/Pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "shell/Fonts.h"

namespace Pictures {

QPixmap background() {
  // The pixmap is not filled first, because the sky gradient below covers every pixel.
  QPixmap pixmap(1024, 768);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 768);
  sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
  sky.setColorAt(0.6, QColor(0x4f, 0x8f, 0xc8));
  sky.setColorAt(1, QColor(0xd9, 0xe8, 0xf5));
  painter.fillRect(pixmap.rect(), sky);

  // Gentle hills along the bottom.
  QPainterPath hills;
  hills.moveTo(0, 620);
  hills.cubicTo(250, 540, 420, 700, 640, 610);
  hills.cubicTo(820, 540, 930, 600, 1024, 580);
  hills.lineTo(1024, 768);
  hills.lineTo(0, 768);
  // Alpha 200 of 255 lets a little of the sky show through the hills.
  painter.fillPath(hills, QColor(0x3c, 0x7a, 0x4a, 200));

  QRadialGradient sun(860, 150, 90);
  sun.setColorAt(0, QColor(255, 244, 200, 230));
  sun.setColorAt(1, QColor(255, 244, 200, 0));
  painter.setBrush(sun);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(860, 150), 90, 90);

  QFont title(Fonts::xingkai());
  title.setPixelSize(72);
  painter.setFont(title);
  // A faint shadow is drawn first, 4 pixels right and down, and the white title is drawn over it.
  painter.setPen(QColor(0, 0, 0, 90));
  painter.drawText(QRect(4, 254, 1024, 120), Qt::AlignCenter, QStringLiteral("Velmora管理系统"));
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 250, 1024, 120), Qt::AlignCenter, QStringLiteral("Velmora管理系统"));
  QFont subtitle(Fonts::song());
  subtitle.setPixelSize(26);
  painter.setFont(subtitle);
  painter.drawText(QRect(0, 370, 1024, 50), Qt::AlignCenter,
                   QStringLiteral("下岗人员登记与优惠证管理"));
  return pixmap;
}

QIcon appIcon() {
  QPixmap pixmap(64, 64);
  // Cleared to transparent so the corners outside the rounded square stay see-through.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1d, 0x4e, 0x89));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  QFont font(Fonts::song());
  font.setPixelSize(40);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("V"));
  return QIcon(pixmap);
}

void installAppIcon() {
  QGuiApplication::setWindowIcon(appIcon());
}

QIcon toolbarIcon(int index) {
  static const QColor colours[] = {QColor(0x2e, 0x7d, 0x32), QColor(0x15, 0x65, 0xc0),
                                   QColor(0x00, 0x83, 0x8f), QColor(0x6a, 0x1b, 0x9a),
                                   QColor(0xef, 0x6c, 0x00), QColor(0xc6, 0x28, 0x28)};
  static const char* const glyphs[] = {"人", "增", "导", "查", "证", "退"};
  // Index 0 gets 32 pixels and every other index 24. The glyph is 3/5 of the side in integer
  // pixels: 19 for 32 and 14 for 24.
  const int side = index == 0 ? 32 : 24;
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Colour and glyph wrap every six indexes, so index 7 looks like index 1.
  painter.setBrush(colours[index % 6]);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
  QFont font(Fonts::song());
  font.setPixelSize(side * 3 / 5);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(glyphs[index % 6]));
  return QIcon(pixmap);
}

}  // namespace Pictures
