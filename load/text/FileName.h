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

// The extensions of the files of a load.
inline constexpr std::string_view kLogExtension = ".log";
inline constexpr std::string_view kListingExtension = ".melsec";
inline constexpr std::string_view kSourceExtension = ".vma";
inline constexpr std::string_view kCodeExtension = ".vmc";

// Whether `name` is a MELSEC listing rather than a DVP program: its extension is kListingExtension
// in any case (".melsec", ".MELSEC"). A load of a listing starts at the MELSEC stage.
bool IsListingName(const std::filesystem::path& name);

// The files of the load of `dropped`, each derived from the one before it by DerivedName: the
// log and the MELSEC listing from the dropped file, the VMAsm source from the listing, the VMC code
// file from the source. The stages create them under these names, and plc-load reports them. The
// listing of a dropped listing is the dropped file itself, which the load only reads.
struct LoadFileNames {
  std::filesystem::path log;
  std::filesystem::path listing;
  std::filesystem::path source;
  std::filesystem::path code;
};
LoadFileNames NamesOfLoad(const std::filesystem::path& dropped);

}  // namespace quillon
