#pragma once
// The window "Выходы": the controller's outputs as red lamps. The lamps only show; clicking one
// changes nothing.
#include <cstdint>

#include "LampView.h"

namespace quillon {

class COutputsView : public CLampView {
  Q_OBJECT

 public:
  // Every output lamp has this identifier: no handler tells them apart.
  static constexpr int kLampId = 40257;

  // `image` holds the 16 words of the outputs image (not owned).
  COutputsView(std::uint16_t* image, QWidget* owner);

  // Shows n lamps, all unlit, and places the window; n = 0 hides it and remembers its place.
  void SetLampCount(int n);
  // The lamps take their states from the image.
  void UpdateLamps();
};

}  // namespace quillon
