#pragma once
// A window's list of COM names tells, for each name, the device it leads to and where that is
// set, as a tooltip of the entry and of the box while the entry is chosen. The entries and their
// order stay as they are, so the stored index keeps its meaning.
class QComboBox;

namespace quillon {

// Entry i of `box` is COM<i+1>. Reads the port names once, now.
void ShowPortDevices(QComboBox& box);

}  // namespace quillon
