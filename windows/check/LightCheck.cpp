/*
 * Sizes the button to one lamp cell and paints only the picture m_bLit selects from the owner's
 * pair.
 */
#include "LightCheck.h"

#include <QPainter>

namespace quillon {

CLightCheck::CLightCheck(QWidget* parent) : QPushButton(parent) { setFixedSize(kLampSize, kLampSize); }

void CLightCheck::paintEvent(QPaintEvent* /*event*/) {
  if (m_pImages == nullptr) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_pImages->pictures[m_bLit ? LampImages::kLit : LampImages::kUnlit]);
}

}  // namespace quillon
