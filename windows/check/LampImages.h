#pragma once
// The two pictures of a lamp, shared by all lamps of one window. A window's lamps come from one
// bitmap of two square cells side by side, the unlit lamp on the left and the lit lamp on the
// right, with one grey standing for "no lamp here".
#include <QImage>
#include <QPixmap>
#include <QString>

#include <array>

namespace quillon {

inline constexpr int kLampSize = 16;  // a lamp's side, and the side of each cell of the bitmap
// The bitmap's background: where a cell has this colour the lamp shows what lies behind it.
inline constexpr QRgb kLampTransparent = qRgb(200, 200, 200);

struct LampImages {
  static constexpr int kUnlit = 0;
  static constexpr int kLit = 1;

  // Indexed by kUnlit and kLit; null pictures when the bitmap could not be read.
  std::array<QPixmap, 2> pictures;

  // Cuts `bitmap` (two cells side by side) into the two pictures, the transparent grey masked out.
  static LampImages FromBitmap(const QImage& bitmap);
  // The same for the bitmap stored in the file or resource `name`.
  static LampImages Load(const QString& name);
};

}  // namespace quillon
