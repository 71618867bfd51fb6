// Any text as a listing for plc-dvp's encoder: refused with a line, or encoded into a program
// that the DVP stage reads without an error and that encodes to the same bytes once listed. And
// the same text as a load hands it to the MELSEC translator: the same tokens, in short lines.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DvpEncoding.h"
#include "DvpTranslator.h"
#include "FileName.h"
#include "FuzzSupport.h"
#include "HandListing.h"

namespace {

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  quillon::ForEachListingToken(text, [&](std::string_view token, int) { tokens.emplace_back(token); });
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::string listing(reinterpret_cast<const char*>(data), size);
  const std::string normalised = NormalisedListing(listing);
  fuzz::Require(Tokens(normalised) == Tokens(ListingCodePageText(listing)), "the normalised listing has other tokens");
  for (std::size_t start = 0, end; (end = normalised.find('\n', start)) != std::string::npos; start = end + 1) {
    // A token longer than a piece is cut by the translator whatever is done: it is no instruction.
    const std::string_view line(normalised.data() + start, end - start);
    fuzz::Require(line.size() < TextFile::kMaxPiece || line.find(' ') == std::string_view::npos,
                  "a normalised line holding several tokens is too long to be read whole");
  }
  std::vector<std::uint8_t> program;
  tools::EncodingFault fault;
  if (!tools::EncodeListing(listing, program, fault)) {
    fuzz::Require(program.empty(), "a refused listing left a program");
    return 0;
  }
  const std::filesystem::path dropped = fuzz::ScratchFolder() / "encoded.dvp";
  fuzz::WriteFile(dropped, program);
  {
    LoadFiles files;
    DvpTranslator dvp(files, dropped);
    fuzz::Require(dvp.ReadProgram() && dvp.Translate(), "the DVP stage cannot read what the encoder wrote");
  }
  std::ifstream in(NamesOfLoad(dropped).listing, std::ios::binary);
  const std::string listed((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::uint8_t> again;
  fuzz::Require(tools::EncodeListing(listed, again, fault), "the listing of an encoded program has no DVP program");
  fuzz::Require(again == program, "an encoded program listed and encoded again differs");
  return 0;
}
