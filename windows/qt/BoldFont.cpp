/*
 * Builds a Verdana font sized in pixels, not points, and bolded.
 */
#include "BoldFont.h"

namespace quillon {

QFont BoldVerdana(int pixelHeight) {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Bold);
  return font;
}

}  // namespace quillon
