#pragma once
// The window "Входы": the controller's inputs as green lamps, each with a check box under it
// that makes the input manual. A manual input's lamp is switched by clicking it and its bit in
// the inputs image follows the lamp; any other input's lamp follows the image.
#include <array>
#include <cstdint>
#include "ImageLock.h"

#include "LampView.h"

class QCheckBox;

namespace quillon {

class CInputsView : public CLampView {
  Q_OBJECT

 public:
  // Lamp i's identifier is kFirstLampId + i; all check boxes share kManualBoxId.
  static constexpr int kFirstLampId = 40000;
  static constexpr int kManualBoxId = 40256;

  // `image` holds the 16 words of the inputs image (not owned); `lock` is the image lock that
  // the polling worker holds while it exchanges the image with the controller (null only where
  // no other thread touches the image).
  CInputsView(std::uint16_t* image, ImageLock* lock, QWidget* owner);

  // Shows n lamps, all unlit, their check boxes checked when `manual` is set and clear otherwise,
  // and places the window; n = 0 hides it and remembers its place.
  void SetLampCount(int n, bool manual);
  // Manual inputs write their lamps into the image, the others take their lamps from it. Runs
  // while no exchange is under way, so without the lock.
  void UpdateLamps();
  // A click on the lamp with identifier `id`: a manual input's lamp and bit change over, any
  // other lamp stays as it is.
  void OnLampClicked(int id);
  // Writes lamp i's state into bit i of the inputs image, under the image lock, since a click
  // may come while the worker is exchanging the image.
  void SetInputBit(int i);

  std::array<QCheckBox*, kLampCount> m_manual{};

 protected:
  void HideCellExtras(int i) override;
  void ShowCellExtras(int i, bool manual) override;

 private:
  ImageLock* m_pLock;
};

}  // namespace quillon
