/*
 * Converts dialog-unit layouts to pixels from a font's measured letters and line height, and can
 * narrow the horizontal unit so a layout fits a fixed width.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace quillon {
namespace {

// value * numerator / denominator, rounded to the nearest integer, halves away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
  // Widened to 64 bits so value times numerator cannot overflow int.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

QSize DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // letters / 26 is twice the average width, so halving after + 1 rounds: 364 pixels gives 14,
  // then (14 + 1) / 2 = 7.
  return QSize((letters / 26 + 1) / 2, metrics.height());
}

QSize FitBaseUnits(const QSize& base, int unitsWide, int pixelsWide) {
  if (unitsWide <= 0) return base;
  // E.g. 128 units in 200 pixels gives 800 / 128 = 6, capping a base of 7 at 6; never below 1.
  return QSize(std::max(1, std::min(base.width(), 4 * pixelsWide / unitsWide)), base.height());
}

QRect MapDialogRect(const QRect& units, const QSize& baseUnits) {
  const int left = ScaleRounded(units.x(), baseUnits.width(), 4);
  const int top = ScaleRounded(units.y(), baseUnits.height(), 8);
  const int right = ScaleRounded(units.x() + units.width(), baseUnits.width(), 4);
  const int bottom = ScaleRounded(units.y() + units.height(), baseUnits.height(), 8);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace quillon
