/*
 * Text helpers of the listing: a lowered copy, a device's number, a trimmed line without its
 * comment.
 */
#include "MelsecText.h"

namespace quillon {

std::string LowerCase(std::string_view text) {
  std::string lowered(text);
  LowerCaseInPlace(lowered);
  return lowered;
}

// "T12" reads as ReadUnsigned of "12".
std::uint32_t ReadAddress(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && IsLetter(token[i])) ++i;
  return ReadUnsigned(token.substr(i));
}

std::string StripListingLine(std::string_view line) {
  return std::string(CutComment(TrimLine(line, kListingRule.trimmed), kListingRule.comment));
}

}  // namespace quillon
