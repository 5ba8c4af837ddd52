/*
 * Draws the window's pictures with QPainter and hands them out as QImage, QPixmap or QIcon, so no
 * image files are needed. The icon is painted on a 16-unit grid scaled to the requested size, and
 * MakeWindowIcon paints it once for each entry of kIconSizes as the fallback when the icon theme
 * has no "zorlarip". The logo and progress picture are made through ImageAtRatio, so their
 * painters work in logical pixels while the image holds ratio times as many device pixels.
 * DrawNote paints the same eighth note on the icon's disc and on the logo's record label.
 */
#include "window/artwork.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace WindowParts {
namespace {

const QColor kInk(24, 46, 96);
const QColor kAccent(232, 112, 24);

QImage BlankImage(int width, int height) {
  // Premultiplied ARGB filled transparent, so the icon's corners outside the round disc stay
  // see-through.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// An image of `width` x `height` logical pixels at `ratio` device pixels each; a painter on
// it draws in logical pixels.
QImage ImageAtRatio(int width, int height, qreal ratio) {
  // qRound keeps fractional scales whole: at 1.25 the logo becomes 175 x 58 pixels (57.5 rounded).
  // The image is left unfilled, so each caller must fill or paint all of it.
  QImage image(qRound(width * ratio), qRound(height * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  return image;
}

// An eighth note whose head is centred on (x, y); size scales the whole figure.
void DrawNote(QPainter& painter, double x, double y, double size, const QColor& color) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QPointF(x, y), size * 0.30, size * 0.22);
  const double stemX = x + size * 0.24;
  // The stem rises 0.85 size above the head's centre, just right of it; at size 9 on the icon it
  // reaches from y 11 up to 3.35.
  painter.drawRect(QRectF(stemX, y - size * 0.85, size * 0.09, size * 0.85));
  QPainterPath flag;
  // The flag leaves the stem's top, curves out and down to 0.30 size above the head, and returns
  // to the stem at 0.55 size, forming a closed filled shape.
  flag.moveTo(stemX + size * 0.09, y - size * 0.85);
  flag.cubicTo(stemX + size * 0.45, y - size * 0.65, stemX + size * 0.40, y - size * 0.45,
               stemX + size * 0.30, y - size * 0.30);
  flag.lineTo(stemX + size * 0.09, y - size * 0.55);
  flag.closeSubpath();
  painter.drawPath(flag);
}

}  // namespace

QImage MakeIconImage(int size) {
  QImage image = BlankImage(size, size);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 16-unit grid, so every size shows the same picture, outline included.
  painter.scale(size / 16.0, size / 16.0);
  QRadialGradient disc(QPointF(6, 5), 11);
  disc.setColorAt(0, kAccent.lighter(130));
  disc.setColorAt(1, kAccent.darker(120));
  painter.setPen(QPen(kInk, 1));
  painter.setBrush(disc);
  // The ellipse is inset by half the 1-unit pen, so the outline stays inside the 16-unit square.
  painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  DrawNote(painter, 6.5, 11.0, 9.0, Qt::white);
  painter.end();
  return image;
}

QPixmap MakeIconPicture() { return QPixmap::fromImage(MakeIconImage(16)); }

QPixmap MakeLogoPicture(qreal devicePixelRatio) {
  QImage image = ImageAtRatio(140, 46, devicePixelRatio);
  image.fill(Qt::white);  // the logo sits on the white footer band
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // A record with the note on its label.
  QRadialGradient vinyl(QPointF(21, 21), 21);
  vinyl.setColorAt(0.0, QColor(70, 70, 80));
  vinyl.setColorAt(1.0, QColor(12, 12, 18));
  painter.setPen(Qt::NoPen);
  painter.setBrush(vinyl);
  painter.drawEllipse(QRectF(2, 2, 40, 40));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(255, 255, 255, 40), 0.8));
  // Grooves at radii 8, 11, 14 and 17, between the orange label (7.5) and the record's edge (20).
  for (double r = 8; r < 19; r += 3) painter.drawEllipse(QPointF(22, 22), r, r);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kAccent);
  painter.drawEllipse(QPointF(22, 22), 7.5, 7.5);
  DrawNote(painter, 20.5, 25.0, 8.0, Qt::white);

  QFont title(QStringLiteral("DejaVu Sans"));
  title.setStyleHint(QFont::SansSerif);
  title.setPixelSize(18);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(kInk);
  painter.drawText(QRectF(47, 3, 92, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Zorla"));
  // "Rip" starts one space's width after "Zorla" in the same font, and its box ends at x 139,
  // inside the 140-wide image.
  const double ripX = 47 + QFontMetricsF(title).horizontalAdvance(QStringLiteral("Zorla "));
  painter.setPen(kAccent);
  painter.drawText(QRectF(ripX, 3, 139 - ripX, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Rip"));

  QFont tagline = title;
  tagline.setBold(false);
  tagline.setPixelSize(9);
  painter.setFont(tagline);
  painter.setPen(QColor(110, 110, 120));
  painter.drawText(QRectF(48, 27, 91, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("songs to your disk"));
  painter.end();
  return QPixmap::fromImage(image);
}

QPixmap MakeProgressPicture(qreal devicePixelRatio) {
  QImage image = ImageAtRatio(313, 18, devicePixelRatio);
  QPainter painter(&image);
  QLinearGradient body(0, 0, 0, 18);
  body.setColorAt(0.0, QColor(150, 220, 120));
  body.setColorAt(0.45, QColor(60, 170, 50));
  body.setColorAt(1.0, QColor(25, 110, 25));
  painter.fillRect(QRectF(0, 0, 313, 18), body);
  // Slanted light stripes, so that the growing bar reads as movement.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 45));
  // Starting at -18 lets the first slanted stripe, which reaches 24 units right at the top, cover
  // the left edge too.
  for (int x = -18; x < 313; x += 14) {
    const QPointF stripe[] = {{x + 0.0, 18.0}, {x + 6.0, 18.0}, {x + 24.0, 0.0}, {x + 18.0, 0.0}};
    painter.drawPolygon(stripe, 4);
  }
  // Without antialiasing the outline falls on whole pixels: a 312 x 17 rectangle outlines the 313
  // x 18 picture's edge.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(20, 80, 20));
  painter.drawRect(0, 0, 312, 17);
  painter.end();
  return QPixmap::fromImage(image);
}

QIcon MakeWindowIcon() {
  QIcon drawn;
  for (const int size : kIconSizes) drawn.addPixmap(QPixmap::fromImage(MakeIconImage(size)));
  return QIcon::fromTheme(QStringLiteral("zorlarip"), drawn);
}

}  // namespace WindowParts
