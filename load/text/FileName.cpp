/*
 * Derives a load's output file names from the dropped file by swapping the extension of the last
 * path component, working on the native string so that dots in folder names are ignored.
 * NamesOfLoad chains the derivations (the listing from the dropped file, the source from the
 * listing, the code from the source), each guarded against giving back the dropped name.
 */
#include "FileName.h"

namespace quillon {
namespace {

using NativeString = std::filesystem::path::string_type;

NativeString Native(std::string_view text) { return NativeString(text.begin(), text.end()); }

bool IsSeparator(std::filesystem::path::value_type c) {
#ifdef _WIN32
  return c == L'\\' || c == L'/' || c == L':';
#else
  return c == '/';
#endif
}

}  // namespace

std::filesystem::path RenameExtension(const std::filesystem::path& name, std::string_view extension) {
  NativeString text = name.native();
  std::size_t nameStart = 0;
  // Scans back to the last separator; nameStart stays 0 when there is none, so the whole text is
  // the file-name part.
  for (std::size_t i = text.size(); i > 0; --i) {
    if (IsSeparator(text[i - 1])) {
      nameStart = i;
      break;
    }
  }
  const std::size_t dot = text.rfind(static_cast<std::filesystem::path::value_type>('.'));
  // Example: "dir.v/prog" has its only dot before nameStart, so it becomes "dir.v/prog.log", while
  // "dir/prog.txt" becomes "dir/prog.log".
  if (dot != NativeString::npos && dot >= nameStart) text.erase(dot);
  text += Native(extension);
  return std::filesystem::path(text);
}

std::filesystem::path DerivedName(const std::filesystem::path& source, std::string_view extension,
                                  const std::filesystem::path& dropped) {
  std::filesystem::path derived = RenameExtension(source, extension);
  if (derived.native() == dropped.native()) {
    return std::filesystem::path(dropped.native() + Native(extension));
  }
  return derived;
}

bool IsListingName(const std::filesystem::path& name) {
  const NativeString extension = name.extension().native();
  if (extension.size() != kListingExtension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    auto c = extension[i];
    // Only ASCII capitals are folded, which is enough for the listing extension's letters.
    if (c >= 'A' && c <= 'Z') c = static_cast<std::filesystem::path::value_type>(c - 'A' + 'a');
    if (c != static_cast<std::filesystem::path::value_type>(kListingExtension[i])) return false;
  }
  return true;
}

LoadFileNames NamesOfLoad(const std::filesystem::path& dropped) {
  LoadFileNames names;
  names.log = DerivedName(dropped, kLogExtension, dropped);
  names.listing = IsListingName(dropped) ? dropped : DerivedName(dropped, kListingExtension, dropped);
  names.source = DerivedName(names.listing, kSourceExtension, dropped);
  names.code = DerivedName(names.source, kCodeExtension, dropped);
  return names;
}

}  // namespace quillon
