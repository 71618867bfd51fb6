#pragma once
// The bold face of the debugger's labels, status line, list row numbers and lamp numbers:
// Verdana at a height in pixels, weight 700. A desktop without Verdana gives its substitute.
#include <QFont>

namespace quillon {

QFont BoldVerdana(int pixelHeight);

}  // namespace quillon
