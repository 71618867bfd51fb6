// Draws the lamp bitmaps of the debugger's windows: "inputs.png" (green) and "outputs.png" (red),
// each the unlit and the lit lamp side by side on the transparent grey. Run it with the folder to
// write them into:
//   QT_QPA_PLATFORM=offscreen check_draw_lamps windows/check/art
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "LampImages.h"

namespace {

using quillon::kLampSize;

// A disc filling each cell. Antialiasing blends its edge towards the grey, so the edge pixels
// are not the transparent colour and stay, and only the corners drop out.
QImage DrawLamps(const QColor& unlit, const QColor& lit) {
  QImage image(2 * kLampSize, kLampSize, QImage::Format_RGB888);
  image.fill(QColor::fromRgb(quillon::kLampTransparent));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QColor colours[] = {unlit, lit};
  for (int cell = 0; cell < 2; ++cell) {
    painter.setBrush(colours[cell]);
    painter.drawEllipse(QRectF(cell * kLampSize, 0, kLampSize, kLampSize));
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_panels_draw_lamps FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const bool written =
      DrawLamps(QColor(0, 77, 50), QColor(94, 224, 69)).save(folder + QStringLiteral("/inputs.png")) &&
      DrawLamps(QColor(119, 41, 42), QColor(218, 39, 37)).save(folder + QStringLiteral("/outputs.png"));
  return written ? 0 : 1;
}
