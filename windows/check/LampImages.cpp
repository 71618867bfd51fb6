#include "LampImages.h"

#include <QBitmap>

namespace quillon {

LampImages LampImages::FromBitmap(const QImage& bitmap) {
  LampImages images;
  if (bitmap.isNull()) return images;
  for (int picture = 0; picture < static_cast<int>(images.pictures.size()); ++picture) {
    const QImage cell = bitmap.copy(picture * kLampSize, 0, kLampSize, kLampSize);
    QPixmap pixmap = QPixmap::fromImage(cell);
    // Only the exact grey is masked: the disc's edge pixels, blended towards it, stay and soften
    // the edge on the button-face background.
    pixmap.setMask(QBitmap::fromImage(cell.createMaskFromColor(kLampTransparent, Qt::MaskInColor)));
    images.pictures[picture] = pixmap;
  }
  return images;
}

LampImages LampImages::Load(const QString& name) { return FromBitmap(QImage(name)); }

}  // namespace quillon
