#pragma once
// Where a window may stand: a stored place counts only while the window can still be grabbed by
// its title bar on some screen (a screen unplugged since, a laptop undocked, a hand-edited
// settings file all leave places nobody can reach), and a place computed beside another window
// is pulled back onto that window's screen.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quillon {

// The frame of a top-level window as its window (QWindow) knows it: the client's geometry grown
// by the frame's margins. QWidget's own frame geometry can miss the margins that the window
// manager reported after the window was mapped, and then names the client's corner.
QMargins FrameMargins(const QWidget& window);
QRect FrameRect(const QWidget& window);

// The height taken as a window's title bar when its frame is not known yet, and the least width
// of it that must lie on a screen for the window to be dragged back.
inline constexpr int kTitleBarHeight = 20;
inline constexpr int kTitleBarGrip = 40;

// True when the title bar of a window whose frame is `frame` (the frame's corner and size, the
// size estimated where the frame is not known yet) lies, at least kTitleBarGrip wide and its
// whole height, within the available area of one screen.
bool TitleBarReachable(const QRect& frame);

// `frame` moved the least way so that it lies within the available area of the screen that
// holds `anchor` (the nearest screen when none holds it). A frame larger than that area keeps
// its top-left corner inside it, so that the title bar stays in reach.
QPoint KeptOnScreen(const QRect& frame, const QPoint& anchor);

}  // namespace quillon
