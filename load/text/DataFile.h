#pragma once
// Data files that ship with the programs ("dummy.map", "mesh.png").
#include <filesystem>

namespace quillon {

// The folder of the running program, or an empty path when it cannot be told.
std::filesystem::path ExecutableDirectory();

// The data folder of the installed programs, found from the folder of the running program
// (share/quillon beside bin/); empty when the program's folder cannot be told.
std::filesystem::path InstalledDataDirectory();

// Where a data file is found: in the current directory first, then beside the program (the build
// tree), then in the installed data folder. When it is in none of them, the plain name is
// returned (opening it then fails).
std::filesystem::path FindDataFile(const std::filesystem::path& name);

}  // namespace quillon
