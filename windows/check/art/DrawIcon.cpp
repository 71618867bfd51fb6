// Draws the debugger's window and desktop icon "check.png" (64 pixels), and the desktop icon in
// the other sizes of the icon theme, "check-16.png" to "check-256.png": a controller module with
// a row of lamps under a magnifying glass. Run it with the folder to write them into:
//   QT_QPA_PLATFORM=offscreen check_draw_icon windows/check/art
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdio>

namespace {

const QColor kCase(74, 80, 88);
const QColor kLit(94, 224, 69);
const QColor kUnlit(0, 77, 50);
const QColor kOutput(218, 39, 37);
const QColor kGlass(47, 100, 160);

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);

  painter.setPen(QPen(kCase.darker(140), 2));
  painter.setBrush(kCase);
  painter.drawRoundedRect(QRectF(4, 10, 48, 34), 5, 5);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    painter.setBrush(i % 2 == 0 ? kLit : kUnlit);
    painter.drawEllipse(QPointF(13 + i * 10, 20), 3.5, 3.5);
    painter.setBrush(i == 1 ? kOutput : kOutput.darker(250));
    painter.drawEllipse(QPointF(13 + i * 10, 32), 3.5, 3.5);
  }

  painter.setBrush(QColor(255, 255, 255, 90));
  painter.setPen(QPen(kGlass, 5));
  painter.drawEllipse(QPointF(40, 38), 13, 13);
  painter.setPen(QPen(kGlass, 7, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(49.5, 47.5), QPointF(59, 57));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_draw_icon FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  bool written = DrawIcon(64).save(folder + QStringLiteral("/check.png"));
  for (int size : {16, 32, 48, 128, 256}) {
    written = written && DrawIcon(size).save(folder + QStringLiteral("/check-%1.png").arg(size));
  }
  if (!written) {
    std::fprintf(stderr, "cannot write the icons into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
