/*
 * Places are judged against each screen's available geometry: the title-bar test checks a strip at
 * the frame's top screen by screen, and the keep-on-screen step clamps the frame into the screen
 * nearest its anchor.
 */
#include "ScreenPlaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace quillon {
namespace {

// The squared distance from a point to a rectangle, 0 inside it.
long long DistanceSquared(const QRect& area, const QPoint& point) {
  // QRect::right() is left() + width() - 1, so a point on the last pixel column counts as inside.
  const long long dx = point.x() < area.left() ? area.left() - point.x()
                       : point.x() > area.right() ? point.x() - area.right()
                                                  : 0;
  const long long dy = point.y() < area.top() ? area.top() - point.y()
                       : point.y() > area.bottom() ? point.y() - area.bottom()
                                                   : 0;
  return dx * dx + dy * dy;
}

}  // namespace

QMargins FrameMargins(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  // Before the widget has a native window the margins are zero, and FrameRect is then just the
  // geometry.
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

QRect FrameRect(const QWidget& window) { return window.geometry().marginsAdded(FrameMargins(window)); }

bool TitleBarReachable(const QRect& frame) {
  const QRect titleBar(frame.topLeft(), QSize(frame.width(), kTitleBarHeight));
  // A frame narrower than kTitleBarGrip must instead show its whole width.
  const int grip = std::min(kTitleBarGrip, frame.width());
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = titleBar.intersected(screen->availableGeometry());
    if (!shared.isEmpty() && shared.width() >= grip && shared.height() == titleBar.height()) return true;
  }
  return false;
}

QPoint KeptOnScreen(const QRect& frame, const QPoint& anchor) {
  const QScreen* nearest = nullptr;
  long long best = std::numeric_limits<long long>::max();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const long long distance = DistanceSquared(screen->availableGeometry(), anchor);
    // Strict < keeps the first listed screen on ties, such as an anchor lying on two overlapping
    // screens.
    if (distance < best) {
      best = distance;
      nearest = screen;
    }
  }
  if (nearest == nullptr) return frame.topLeft();
  const QRect area = nearest->availableGeometry();
  // Right and bottom edges first, then left and top, so that the corner wins where the frame
  // is larger than the area.
  const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
  return {x, y};
}

}  // namespace quillon
