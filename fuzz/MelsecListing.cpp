// A MELSEC listing read and translated into VMAsm source with the shipped device map, then
// assembled and read back. An accepted listing must never yield code the VM refuses.
#include "FuzzSupport.h"
#include "Translation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::filesystem::path dropped = fuzz::ScratchFolder() / "program.melsec";
  fuzz::WriteFile(dropped, {data, size});

  LoadFiles files;
  TextFile* listing = files.OpenForReading(dropped);
  TextFile* log = files.Create(fuzz::ScratchFolder() / "program.log");
  fuzz::Require(listing != nullptr && log != nullptr, "the listing or the log cannot be opened");
  MelsecTranslator melsec(files, fuzz::ShippedDeviceMap());
  fuzz::Require(melsec.CreateOutput(dropped, dropped), "the VMAsm source cannot be created");
  melsec.TakeInput(listing, log);
  std::vector<std::uint8_t> image;
  if (fuzz::TranslateListing(files, melsec, dropped, image)) fuzz::RequireRunnable(image);
  return 0;
}
