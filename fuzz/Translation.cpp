#include "Translation.h"

#include "FuzzSupport.h"
#include "VMAAssembler.h"
#include "VmcCodeFile.h"

namespace quillon::fuzz {

std::filesystem::path ShippedDeviceMap() { return QUILLON_FUZZ_DEVICE_MAP; }

bool TranslateListing(LoadFiles& files, MelsecTranslator& melsec, const std::filesystem::path& dropped,
                      std::vector<std::uint8_t>& image) {
  if (!melsec.ReadListing() || !melsec.Translate()) return false;
  VMAAssembler assembler(files);
  Require(assembler.CreateCodeFile(melsec.OutputName(), dropped), "the code file cannot be created");
  assembler.TakeInput(melsec.Output(), melsec.Log());
  Require(assembler.ReadSource(), "the assembler cannot read the translator's source");
  // The translator checks neither the pairing of MC and MCR nor whether an operand's mapped text
  // suits the instruction (RST N0 becomes rst 0): such a source fails here, as the load's
  // assembler stage fails with it.
  if (!assembler.Assemble()) return false;
  Require(ReadCodeImage(assembler.CodeFile(), image), "the code file the assembler wrote cannot be read back");
  return true;
}

void RequireRunnable(const std::vector<std::uint8_t>& image) {
  Require(!image.empty() && image.back() == kCodeImageEnd, "a code image does not end in ret");
  Require(!VmRefusesCode(image), "an accepted program is refused by the VM as bad code");
}

}  // namespace quillon::fuzz
