// A DVP program file listed by the DVP stage, written back by plc-dvp's encoder and listed again:
// whatever the stage reads without an error, the encoder must take, and the second listing must
// be the first.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DvpEncoding.h"
#include "DvpTranslator.h"
#include "FileName.h"
#include "FuzzSupport.h"

namespace {

// The listing a translation wrote, without its header, whose time stamp may differ between two.
std::string ListingOf(const std::filesystem::path& program, bool& translated) {
  using namespace quillon;
  translated = false;
  {
    LoadFiles files;
    DvpTranslator dvp(files, program);
    if (!dvp.ReadProgram()) return {};
    translated = dvp.Translate();
  }
  std::ifstream in(NamesOfLoad(program).listing, std::ios::binary);
  std::string listing((std::istreambuf_iterator<char>(in)), {});
  const std::size_t body = listing.find("\r\n\r\n");
  return body == std::string::npos ? listing : listing.substr(body + 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::filesystem::path first = fuzz::ScratchFolder() / "first.dvp";
  const std::filesystem::path second = fuzz::ScratchFolder() / "second.dvp";
  fuzz::WriteFile(first, {data, size});
  bool translated = false;
  const std::string listing = ListingOf(first, translated);
  if (!translated) return 0;

  std::vector<std::uint8_t> program;
  tools::EncodingFault fault;
  fuzz::Require(tools::EncodeListing(listing, program, fault), "a listing of the DVP stage has no DVP program");
  fuzz::WriteFile(second, program);
  const std::string again = ListingOf(second, translated);
  fuzz::Require(translated, "the DVP stage cannot read what the encoder wrote");
  fuzz::Require(again == listing, "the encoded program lists otherwise");
  return 0;
}
