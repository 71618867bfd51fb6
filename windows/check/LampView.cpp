#include "LampView.h"

#include <QLabel>
#include <QPalette>

#include <algorithm>

#include "BoldFont.h"
#include "LightCheck.h"

namespace quillon {
namespace {

constexpr int kCellWidth = 20;
// The lamp sits centred in its cell's width, right below the cell's origin.
constexpr QPoint kLampOffset{2, 0};
// The window's margin right of and below the last cell, and the gap to the dialog.
constexpr int kMargin = 20;
constexpr int kOwnerGap = 10;

constexpr int kNumberPixels = 8;

}  // namespace

CLampView::CLampView(const Layout& layout, const QString& title, std::uint16_t* image, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_pImage(image),
      m_layout(layout),
      m_font(BoldVerdana(kNumberPixels)),
      m_images(LampImages::Load(QString::fromLatin1(layout.bitmap))) {
  setWindowTitle(title);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  for (int i = 0; i < kLampCount; ++i) {
    const QPoint cell = CellOrigin(i);
    auto* label = new QLabel(this);
    label->setFont(m_font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(cell.x(), cell.y() - m_layout.labelHeight, kCellWidth, m_layout.labelHeight);
    label->hide();
    m_labels[i] = label;

    auto* lamp = new CLightCheck(this);
    lamp->move(cell + kLampOffset);
    lamp->setProperty(kControlIdProperty, m_layout.lampId(i));
    lamp->m_pImages = &m_images;
    lamp->hide();
    m_lamps[i] = lamp;
  }
  SetNumberBase(false);
}

QPoint CLampView::CellOrigin(int i) const {
  return m_layout.firstCell + QPoint(kCellWidth * (i % kLampsPerRow), m_layout.rowStep * (i / kLampsPerRow));
}

void CLampView::SetNumberBase(bool octal) {
  for (int i = 0; i < kLampCount; ++i) m_labels[i]->setText(QString::number(i, octal ? 8 : 10));
}

void CLampView::ShowLamps(int n, bool manual) {
  n = std::clamp(n, 0, kLampCount);
  for (int i = 0; i < m_count; ++i) {
    m_labels[i]->hide();
    m_lamps[i]->m_bLit = false;
    m_lamps[i]->hide();
    HideCellExtras(i);
  }
  m_count = n;
  if (n == 0) {
    // Only a shown window has a place to remember: one that stayed hidden (a controller without
    // outputs, a connect that failed at its first read) keeps the place it had from the settings.
    if (isVisible()) {
      m_x = x();
      m_y = y();
    }
    hide();
    return;
  }
  for (int i = 0; i < n; ++i) {
    m_labels[i]->show();
    ShowCellExtras(i, manual);
    m_lamps[i]->show();
  }

  const int rows = (n + kLampsPerRow - 1) / kLampsPerRow;
  const QSize client(kCellWidth * std::min(n, kLampsPerRow) + kMargin, m_layout.rowStep * rows + kMargin);
  setFixedSize(client);
  show();
  // The caption and border as the window system reports them once the window is shown; 0 where
  // it frames windows later or not at all.
  const QSize frame = frameGeometry().size() - geometry().size();
  if (m_x == 0 && m_y == 0) {
    const QPoint place = PlaceBesideOwner(client + frame);
    m_x = place.x();
    m_y = place.y();
  }
  move(m_x, m_y);
  raise();
}

QPoint CLampView::PlaceBesideOwner(const QSize& outer) const {
  const QRect owner = parentWidget() != nullptr ? parentWidget()->frameGeometry() : QRect();
  // Edges as the window system counts them: right and bottom lie just outside the frame.
  const int ownerRight = owner.x() + owner.width();
  const int ownerBottom = owner.y() + owner.height();
  const int left = m_layout.leftOfOwner ? owner.x() - outer.width() - kOwnerGap : ownerRight + kOwnerGap;
  return {left, (owner.y() + ownerBottom) / 2 - outer.height() / 2};
}

}  // namespace quillon
