// Draws the loader's pictures: the drop target "mesh.png" shown in the window, the window and
// desktop icon "uploader.png" (64 pixels) and the desktop icon in the other sizes of the icon
// theme, "uploader-16.png" to "uploader-256.png". Run it with the folder to write them into:
//   QT_QPA_PLATFORM=offscreen uploader_draw_pictures windows/uploader/art
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace {

const QColor kInk(47, 100, 160);
const QColor kPaper(238, 243, 249);
const QColor kMesh(210, 222, 236);
const QColor kCase(74, 80, 88);
const QColor kLamp(64, 200, 90);

// A controller module: a grey case with a row of lamps and a row of terminals.
void DrawController(QPainter& painter, const QRectF& box) {
  painter.setPen(QPen(kCase.darker(140), box.height() / 24));
  painter.setBrush(kCase);
  painter.drawRoundedRect(box, box.height() / 10, box.height() / 10);
  const int lamps = 6;
  const qreal step = box.width() / (lamps + 1);
  const qreal lamp = box.height() / 7;
  painter.setPen(Qt::NoPen);
  for (int i = 1; i <= lamps; ++i) {
    painter.setBrush(i % 3 == 0 ? kLamp.darker(250) : kLamp);
    painter.drawEllipse(QPointF(box.left() + i * step, box.top() + box.height() * 0.3), lamp / 2, lamp / 2);
    painter.setBrush(QColor(200, 200, 200));
    painter.drawRect(QRectF(box.left() + i * step - lamp / 2, box.top() + box.height() * 0.62, lamp, lamp));
  }
}

// A thick arrow pointing down, its tip at `tip`.
void DrawArrow(QPainter& painter, const QPointF& tip, qreal width, qreal length) {
  QPainterPath arrow;
  const qreal shaft = width * 0.36;
  const qreal head = length * 0.45;
  arrow.moveTo(tip);
  arrow.lineTo(tip.x() - width / 2, tip.y() - head);
  arrow.lineTo(tip.x() - shaft / 2, tip.y() - head);
  arrow.lineTo(tip.x() - shaft / 2, tip.y() - length);
  arrow.lineTo(tip.x() + shaft / 2, tip.y() - length);
  arrow.lineTo(tip.x() + shaft / 2, tip.y() - head);
  arrow.lineTo(tip.x() + width / 2, tip.y() - head);
  arrow.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(kInk);
  painter.drawPath(arrow);
}

// A program file: a sheet with a folded corner and the letters DVP.
void DrawDocument(QPainter& painter, const QRectF& sheet) {
  const qreal fold = sheet.width() * 0.3;
  QPainterPath page;
  page.moveTo(sheet.topLeft());
  page.lineTo(sheet.right() - fold, sheet.top());
  page.lineTo(sheet.right(), sheet.top() + fold);
  page.lineTo(sheet.bottomRight());
  page.lineTo(sheet.bottomLeft());
  page.closeSubpath();
  painter.setPen(QPen(kInk, 2));
  painter.setBrush(Qt::white);
  painter.drawPath(page);
  QPainterPath corner;
  corner.moveTo(sheet.right() - fold, sheet.top());
  corner.lineTo(sheet.right() - fold, sheet.top() + fold);
  corner.lineTo(sheet.right(), sheet.top() + fold);
  painter.setBrush(kMesh);
  painter.drawPath(corner);
  painter.setPen(QPen(kMesh.darker(115), 2));
  for (int line = 0; line < 3; ++line) {
    const qreal y = sheet.top() + sheet.height() * (0.62 + line * 0.11);
    painter.drawLine(QPointF(sheet.left() + 6, y), QPointF(sheet.right() - 6, y));
  }
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(static_cast<int>(sheet.height() * 0.24));
  painter.setFont(font);
  painter.setPen(kInk);
  painter.drawText(QRectF(sheet.left(), sheet.top() + sheet.height() * 0.22, sheet.width(), sheet.height() * 0.3),
                   Qt::AlignCenter, QStringLiteral("DVP"));
}

QImage DrawDropTarget() {
  QImage image(150, 150, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF zone(2, 2, 146, 146);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kPaper);
  painter.drawRoundedRect(zone, 12, 12);
  painter.setPen(QPen(kMesh, 1));
  for (int at = 12; at < 148; at += 12) {
    painter.drawLine(QPointF(at, 4), QPointF(at, 146));
    painter.drawLine(QPointF(4, at), QPointF(146, at));
  }
  QPen border(kInk, 2, Qt::DashLine);
  border.setDashPattern({4, 3});
  painter.setPen(border);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(zone, 12, 12);
  DrawDocument(painter, QRectF(52, 12, 46, 56));
  DrawArrow(painter, QPointF(75, 104), 34, 30);
  DrawController(painter, QRectF(25, 108, 100, 30));
  return image;
}

// Drawn on a 64-pixel grid and scaled, so that every size shows the same picture.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);
  DrawArrow(painter, QPointF(32, 34), 30, 32);
  DrawController(painter, QRectF(3, 36, 58, 25));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: uploader_draw_pictures FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  bool written = DrawDropTarget().save(folder + QStringLiteral("/mesh.png")) &&
                 DrawIcon(64).save(folder + QStringLiteral("/uploader.png"));
  for (int size : {16, 32, 48, 128, 256}) {
    written = written && DrawIcon(size).save(folder + QStringLiteral("/uploader-%1.png").arg(size));
  }
  return written ? 0 : 1;
}
