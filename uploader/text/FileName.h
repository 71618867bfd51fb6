#pragma once
// File names of a load: every output file is named after the dropped file.
#include <filesystem>
#include <string_view>

namespace quillon {

// Replaces the extension of the file-name part (from its last dot on) with `extension`
// (".log"), or appends `extension` when the file-name part has no dot. Dots in folder names
// do not count.
std::filesystem::path RenameExtension(const std::filesystem::path& name, std::string_view extension);

// The name of a file derived from `source` by RenameExtension. Derived files are emptied when
// they are opened, so a derived name never names the dropped file itself: where the rename
// would give `dropped`, the extension is appended to the dropped file's full name instead
// (a dropped "P.log" gets the log "P.log.log").
std::filesystem::path DerivedName(const std::filesystem::path& source, std::string_view extension,
                                  const std::filesystem::path& dropped);

}  // namespace quillon
