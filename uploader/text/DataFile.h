#pragma once
// Data files that ship with the programs ("dummy.map", "mesh.png").
#include <filesystem>

namespace quillon {

// The folder of the running program, or an empty path when it cannot be told.
std::filesystem::path ExecutableDirectory();

// Where a data file is found: in the current directory first, then beside the program.
// When it is in neither place, the plain name is returned (opening it then fails).
std::filesystem::path FindDataFile(const std::filesystem::path& name);

}  // namespace quillon
