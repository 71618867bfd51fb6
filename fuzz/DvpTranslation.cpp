// A DVP program file through the whole translation: DVP -> MELSEC listing -> VMAsm source ->
// VMC code file -> code image, as a load does it, in files of a scratch folder. Whatever the
// file holds, no stage may crash, and a program every stage accepts must run on the VM.
#include "DvpTranslator.h"
#include "FuzzSupport.h"
#include "Translation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::filesystem::path dropped = fuzz::ScratchFolder() / "program.dvp";
  fuzz::WriteFile(dropped, {data, size});

  LoadFiles files;
  DvpTranslator dvp(files, dropped);
  MelsecTranslator melsec(files, fuzz::ShippedDeviceMap());
  // A file shorter than the header, or over the size limit, is refused when it is read, with its
  // log line; anything else must be read.
  if (!dvp.ReadProgram()) {
    fuzz::Require(size < 256 || size > (1u << 20), "a DVP file of a readable size cannot be read");
    return 0;
  }
  if (!dvp.Translate()) return 0;
  fuzz::Require(melsec.CreateOutput(dvp.ListingName(), dropped), "the VMAsm source cannot be created");
  melsec.TakeInput(dvp.Listing(), dvp.Log());
  std::vector<std::uint8_t> image;
  if (fuzz::TranslateListing(files, melsec, dropped, image)) fuzz::RequireRunnable(image);
  return 0;
}
