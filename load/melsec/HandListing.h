#pragma once
// A MELSEC listing that did not come from the DVP stage: written by hand in any editor, as UTF-8
// or Windows-1251, with LF or CR LF line ends, blanks or tabs, in any case, with or without the
// header comment the DVP stage writes. The MELSEC translator reads the load's own listings, which
// are Windows-1251 and hold short lines; this is the one place that turns a listing from outside
// into that form. The file itself is read once, whole, and never written.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "MelsecText.h"
#include "TextFile.h"

namespace quillon {

// No program that fits a controller's code memory takes a listing near this size, comments and
// all; a larger file is refused before it is read, as it would only fill the memory.
inline constexpr std::uintmax_t kMaxListingFileSize = std::uintmax_t{16} << 20;

enum class ListingRead {
  Done,
  Missing,     // no file of that name
  Folder,      // a folder stands there
  NotAFile,    // a FIFO, a device, a socket: reading one could wait for ever
  Unreadable,  // it cannot be opened or reading it failed
  TooLarge,    // over the limit
};

// Reads the whole file `name` into `bytes` (emptied first).
ListingRead ReadListingFile(const std::filesystem::path& name, std::string& bytes,
                            std::uintmax_t maxSize = kMaxListingFileSize);

// The listing's text in the code page of the load's files, line ends as they were. It is UTF-8
// when it starts with the UTF-8 byte order mark (which is dropped) or when it has a byte beyond
// ASCII and is well-formed UTF-8 throughout, which a Windows-1251 text with Cyrillic letters
// practically never is; a character the code page lacks becomes '?'. Otherwise it is
// Windows-1251 already and stays as it is. A CR that is not part of a CR LF becomes a LF.
std::string ListingCodePageText(std::string_view bytes);

// Hands every token of the text (from ListingCodePageText) to `take` with the number of its
// line, from 1: the lines are cut at LF (a CR before it dropped) and tokenised by the
// listing's rule (kListingRule), a whole line at a time however long it is.
template <class Take>
void ForEachListingToken(std::string_view text, Take&& take) {
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string_view whole = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ForEachToken(whole, kListingRule, [&](std::string_view token) { take(token, line); });
  }
}

// The listing as the MELSEC translator reads the load's own: the same tokens in the same order,
// in Windows-1251, a line of at most TextFile::kMaxPiece bytes each with the tokens of one line
// of the file, comments and blank lines left out. The translator reads a listing in pieces of
// that size and so would cut a longer line, a comment included, into parts of its own.
std::string NormalisedListing(std::string_view bytes);

// The listing `bytes` as a text the translator reads like a file named `name`.
std::unique_ptr<TextFile> HandListingText(std::string_view bytes, const std::filesystem::path& name);

}  // namespace quillon
