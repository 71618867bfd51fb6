#pragma once
// The lamp of the inputs and outputs windows: a push button that shows one bit as an unlit or a
// lit lamp and otherwise clicks like any button. It draws one of its owner's two pictures and
// keeps no colours of its own; the owner decides when it is lit.
#include <QPushButton>

#include "LampImages.h"

namespace quillon {

class CLightCheck : public QPushButton {
  Q_OBJECT

 public:
  // A lamp without caption, kLampSize pixels square, with no pictures yet.
  explicit CLightCheck(QWidget* parent = nullptr);

  // Written by the owner, who then calls update(); the lamp never changes it itself, a click
  // included.
  bool m_bLit = false;
  // The owner's pictures, which outlive the lamp; without them the lamp draws nothing.
  const LampImages* m_pImages = nullptr;

 protected:
  // Only the picture: no frame, focus mark or pushed look, so a lamp looks the same pressed.
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillon
