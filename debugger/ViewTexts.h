#pragma once
// The texts the debugger shows for its image: list cells, the status line, the firmware date.
#include <cstdint>
#include <string>

#include "MirroredWords.h"

namespace quillon {

inline constexpr int kMarkersPerRow = 10;
inline constexpr int kMarkerColumns = 2 + kMarkersPerRow;  // hidden column, row number, markers

// Rows of the markers list for a block of `words` words: ten markers a row.
int MarkerRows(std::uint32_t words);
// The marker that column `column` of row `row` stands for; -1 for the hidden and the row-number
// columns and for the cells past the last marker of `words` words.
int MarkerAt(int row, int column, std::uint32_t words);

// Cell texts, drawn from the `shown` words. A cell that stands for nothing is empty.
std::wstring MarkerCellText(const MirroredWords& markers, int row, int column);
std::wstring TimerCellText(const MirroredWords& timers, int row, int column);

// The status line for the VM's error flags.
std::wstring StatusText(std::uint16_t errorFlags);

// The firmware date from the record's three date bytes: "%2.2d.%2.2d.%2.2d", cut to 9
// characters.
std::wstring DateText(const std::uint8_t date[3]);

}  // namespace quillon
