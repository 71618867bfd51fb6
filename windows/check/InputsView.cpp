/*
 * Builds the inputs window on CLampView: under each lamp a hidden manual check box, and each
 * lamp's click routed by its identifier. UpdateLamps reads the inputs image into the lamps of
 * inputs whose box is clear, and writes the lamps of checked ones into the image. A click changes
 * a lamp only when its box is checked, and writes the bit under the image lock.
 */
#include "InputsView.h"

#include <QCheckBox>

#include "ControllerImage.h"
#include "LightCheck.h"

namespace quillon {
namespace {

// The check box hangs under the lamp, reaching to the cell's right edge.
constexpr QRect kManualBoxInCell{3, 18, 17, 14};

// The window appears left of the dialog, and lamp 3 gets identifier 40003.
const CLampView::Layout kInputsLayout{
    ":/panels/inputs.png", {10, 20}, 50, 10, [](int lamp) { return CInputsView::kFirstLampId + lamp; }, true};

}  // namespace

CInputsView::CInputsView(std::uint16_t* image, ImageLock* lock, QWidget* owner)
    : CLampView(kInputsLayout, QStringLiteral("Входы"), image, owner), m_pLock(lock) {
  for (int i = 0; i < kLampCount; ++i) {
    auto* box = new QCheckBox(this);
    box->setGeometry(kManualBoxInCell.translated(CellOrigin(i)));
    // The shared identifier marks a manual box but not which one.
    box->setProperty(kControlIdProperty, kManualBoxId);
    box->hide();
    m_manual[i] = box;

    CLightCheck* lamp = m_lamps[i];
    connect(lamp, &CLightCheck::clicked, this,
            [this, lamp] { OnLampClicked(lamp->property(kControlIdProperty).toInt()); });
  }
}

void CInputsView::SetLampCount(int n, bool manual) { ShowLamps(n, manual); }

void CInputsView::HideCellExtras(int i) {
  m_manual[i]->hide();
  m_manual[i]->setChecked(false);
}

void CInputsView::ShowCellExtras(int i, bool manual) {
  m_manual[i]->show();
  m_manual[i]->setChecked(manual);
}

void CInputsView::UpdateLamps() {
  for (int i = 0; i < m_count; ++i) {
    CLightCheck* lamp = m_lamps[i];
    if (m_manual[i]->isChecked()) {
      SetImageBit(m_pImage, static_cast<unsigned>(i), lamp->m_bLit);
    } else {
      lamp->m_bLit = GetImageBit(m_pImage, static_cast<unsigned>(i));
      lamp->update();
    }
  }
}

void CInputsView::OnLampClicked(int id) {
  const int i = id - kFirstLampId;
  // Identifier 39999 gives i = -1 and is ignored, as is any lamp whose box is clear.
  if (i < 0 || i >= kLampCount || !m_manual[i]->isChecked()) return;
  m_lamps[i]->m_bLit = !m_lamps[i]->m_bLit;
  m_lamps[i]->update();
  SetInputBit(i);
}

void CInputsView::SetInputBit(int i) {
  // Stays empty when there is no lock; otherwise it holds the lock until the return.
  std::unique_lock<ImageLock> hold;
  if (m_pLock != nullptr) hold = std::unique_lock(*m_pLock);
  SetImageBit(m_pImage, static_cast<unsigned>(i), m_lamps[i]->m_bLit);
}

}  // namespace quillon
