#include "OutputsView.h"

#include "ControllerImage.h"
#include "LightCheck.h"

namespace quillon {
namespace {

// Without check boxes the rows lie closer together, and the numbers have more room.
const CLampView::Layout kOutputsLayout{
    ":/panels/outputs.png", {10, 24}, 30, 14, [](int) { return COutputsView::kLampId; }, false};

}  // namespace

COutputsView::COutputsView(std::uint16_t* image, QWidget* owner)
    : CLampView(kOutputsLayout, QStringLiteral("Выходы"), image, owner) {}

void COutputsView::SetLampCount(int n) { ShowLamps(n, false); }

void COutputsView::UpdateLamps() {
  for (int i = 0; i < m_count; ++i) {
    m_lamps[i]->m_bLit = GetImageBit(m_pImage, static_cast<unsigned>(i));
    m_lamps[i]->update();
  }
}

}  // namespace quillon
