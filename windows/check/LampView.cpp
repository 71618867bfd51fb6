#include "LampView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPalette>

#include <algorithm>

#include "BoldFont.h"
#include "LightCheck.h"
#include "ScreenPlaces.h"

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
      const QPoint corner = FrameRect(*this).topLeft();
      m_x = corner.x();
      m_y = corner.y();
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
  const QSize outer = client + FrameSize();
  if ((m_x == 0 && m_y == 0) || !TitleBarReachable(QRect(QPoint(m_x, m_y), outer))) {
    const QPoint place = PlaceBesideOwner(outer);
    m_x = place.x();
    m_y = place.y();
  }
  // Placed before it is shown: a window shown for the first time has no frame yet, and Qt then
  // asks the window manager to put the frame's corner there, the corner that hiding remembers.
  // Moved after the show, the client's corner would go there and the window would creep by its
  // frame on every start.
  move(m_x, m_y);
  show();
  raise();
}

QSize CLampView::FrameSize() const {
  // A window that has been on the screen knows its frame; before that, the owner's frame is the
  // best guess, drawn by the same window manager. 0 where windows have no frames.
  QMargins frame = FrameMargins(*this);
  if (frame.isNull() && parentWidget() != nullptr) frame = FrameMargins(*parentWidget());
  return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

void CLampView::CloseWithOwner() {
  m_closeAllowed = true;
  close();
}

void CLampView::closeEvent(QCloseEvent* event) {
  // The window stays while its dialog is connected; a close from the window manager is refused.
  if (m_closeAllowed) {
    QWidget::closeEvent(event);
  } else {
    event->ignore();
  }
}

QPoint CLampView::PlaceBesideOwner(const QSize& outer) const {
  const QRect owner = parentWidget() != nullptr ? FrameRect(*parentWidget()) : QRect();
  // Edges as the window system counts them: right and bottom lie just outside the frame.
  const int ownerRight = owner.x() + owner.width();
  const int ownerBottom = owner.y() + owner.height();
  const int left = m_layout.leftOfOwner ? owner.x() - outer.width() - kOwnerGap : ownerRight + kOwnerGap;
  const QPoint beside(left, (owner.y() + ownerBottom) / 2 - outer.height() / 2);
  // A dialog near a screen's edge would push the window off it; it then overlaps the dialog.
  return KeptOnScreen(QRect(beside, outer), owner.center());
}

}  // namespace quillon
