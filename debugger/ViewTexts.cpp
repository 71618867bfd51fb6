/*
 * Turns the mirrored image and the record's fields into display text. Marker rows hold ten markers
 * each, and list cells map to markers by row and column. Timer rows hold one word each. Cell texts
 * read only the shown copy, never the words an exchange changes.
 */
#include "ViewTexts.h"

#include <cwchar>

#include "ControllerImage.h"

namespace quillon {
namespace {

constexpr int kRowNumberColumn = 1;
constexpr int kFirstMarkerColumn = 2;
constexpr int kTimerValueColumn = 2;
constexpr std::size_t kDateLength = 9;

std::wstring Number(unsigned value) { return std::to_wstring(value); }

}  // namespace

int MarkerRows(std::uint32_t words) {
  // Rounds up, so a last row with fewer than ten markers still gets its own row.
  return static_cast<int>((kBitsPerWord * words + kMarkersPerRow - 1) / kMarkersPerRow);
}

int MarkerAt(int row, int column, std::uint32_t words) {
  if (row < 0 || column < kFirstMarkerColumn || column >= kMarkerColumns) return -1;
  // Column 2 is the first marker, so row 3, column 5 gives marker 3*10+3 = 33. The long long keeps
  // a large row from overflowing before the bound check.
  const long long marker = static_cast<long long>(row) * kMarkersPerRow + (column - kFirstMarkerColumn);
  return marker < static_cast<long long>(words) * kBitsPerWord ? static_cast<int>(marker) : -1;
}

std::wstring MarkerCellText(const MirroredWords& markers, int row, int column) {
  if (row < 0 || row >= MarkerRows(markers.count)) return {};
  if (column == kRowNumberColumn) return Number(static_cast<unsigned>(row) * kMarkersPerRow);
  const int marker = MarkerAt(row, column, markers.count);
  if (marker < 0) return {};  // the hidden column, and the cells past the last marker
  return GetImageBit(markers.shown.get(), static_cast<unsigned>(marker)) ? L"1" : L"0";
}

std::wstring TimerCellText(const MirroredWords& timers, int row, int column) {
  if (row < 0 || static_cast<std::uint32_t>(row) >= timers.count) return {};
  if (column == kRowNumberColumn) return Number(static_cast<unsigned>(row));
  if (column == kTimerValueColumn) return Number(timers.shown[row]);
  return {};
}

std::wstring StatusText(std::uint16_t errorFlags) {
  if (errorFlags == 0) return {};
  std::wstring text = L"Ошибка: ";
  if (errorFlags & kFaultStackOverflow) text += L"Переполнение стека. ";
  if (errorFlags & kFaultStackUnderflow) text += L"Опустошение стека. ";
  return text;
}

std::wstring DateText(const std::uint8_t date[3]) {
  wchar_t buffer[32];
  std::swprintf(buffer, std::size(buffer), L"%2.2d.%2.2d.%2.2d", date[0], date[1], date[2]);
  std::wstring text(buffer);
  // A date byte above 99 prints three digits, and the cut then keeps only the first nine
  // characters.
  if (text.size() > kDateLength) text.resize(kDateLength);
  return text;
}

}  // namespace quillon
