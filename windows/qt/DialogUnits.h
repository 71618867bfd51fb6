#pragma once
// Dialog units: the loader's top bar (and the debugger's windows) are laid out in units of their
// font, a horizontal unit being a quarter of the font's average character width and a vertical
// unit an eighth of its height.
#include <QFont>
#include <QRect>
#include <QSize>

namespace quillon {

// The font's dialog base units: the average width of the letters A to Z and a to z, rounded,
// and the height of a line.
QSize DialogBaseUnits(const QFont& font);

// `base` with its horizontal unit made small enough that `unitsWide` dialog units fit into
// `pixelsWide` pixels: fonts wider than the one a layout was made for keep it inside its window.
QSize FitBaseUnits(const QSize& base, int unitsWide, int pixelsWide);

// The pixel rectangle of `units` (left, top, width, height in dialog units): each edge is scaled
// on its own and rounded to the nearest pixel, halves away from zero.
QRect MapDialogRect(const QRect& units, const QSize& baseUnits);

}  // namespace quillon
