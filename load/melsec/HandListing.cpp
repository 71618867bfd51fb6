#include "HandListing.h"

#include <fstream>
#include <system_error>

#include "Cp1251.h"
#include "WideText.h"

namespace quillon {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Well-formed UTF-8: no stray or missing continuation byte, no overlong form, no surrogate,
// nothing above U+10FFFF.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned long low = 0;  // the smallest code point of that length
    unsigned long c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, low = 0x80, c = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, low = 0x800, c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, low = 0x10000, c = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    if (c < low || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

ListingRead ReadListingFile(const std::filesystem::path& name, std::string& bytes, std::uintmax_t maxSize) {
  bytes.clear();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (!std::filesystem::exists(status)) return ListingRead::Missing;
  if (std::filesystem::is_directory(status)) return ListingRead::Folder;
  if (!std::filesystem::is_regular_file(status)) return ListingRead::NotAFile;
  std::ifstream file(name, std::ios::binary);
  if (!file.is_open()) return ListingRead::Unreadable;
  // The size of what was opened, not of whatever the name holds by now.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) return ListingRead::Unreadable;
  if (static_cast<std::uintmax_t>(size) > maxSize) return ListingRead::TooLarge;
  file.seekg(0, std::ios::beg);
  bytes.resize(static_cast<std::size_t>(size));
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad() || file.gcount() != static_cast<std::streamsize>(bytes.size())) {
    bytes.clear();
    return ListingRead::Unreadable;
  }
  return ListingRead::Done;
}

std::string ListingCodePageText(std::string_view bytes) {
  const bool marked = bytes.starts_with(kByteOrderMark);
  if (marked) bytes.remove_prefix(kByteOrderMark.size());
  std::string text = marked || (HasNonAscii(bytes) && IsUtf8(bytes)) ? EncodeCp1251(FromUtf8(bytes)) : std::string(bytes);
  // A CR of its own ends a line as well (old editors write such line ends): left in a line it
  // would end a token, and trimmed at a line's end it would not.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) text[i] = '\n';
  }
  return text;
}

std::string NormalisedListing(std::string_view bytes) {
  const std::string text = ListingCodePageText(bytes);
  std::string listing;
  listing.reserve(text.size() + 1);
  int lastLine = 0;
  std::size_t lineStart = 0;  // where the current output line begins
  ForEachListingToken(text, [&](std::string_view token, int line) {
    const bool sameLine = line == lastLine;
    // A token joins the line of its file line while the line stays short enough to be read whole.
    if (sameLine && listing.size() - lineStart + 1 + token.size() < TextFile::kMaxPiece) {
      listing.back() = ' ';
    } else {
      lineStart = listing.size();
    }
    listing.append(token);
    listing.push_back('\n');
    lastLine = line;
  });
  return listing;
}

std::unique_ptr<TextFile> HandListingText(std::string_view bytes, const std::filesystem::path& name) {
  return TextFile::FromBytes(NormalisedListing(bytes), name);
}

}  // namespace quillon
