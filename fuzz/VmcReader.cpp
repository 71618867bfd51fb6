// The VMC code file read back into a code image and fitted to a code memory, as the loader and
// plc-run do it.
#include "CodeImage.h"
#include "ControllerDefaults.h"
#include "FuzzSupport.h"
#include "LoadFiles.h"
#include "VmcCodeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::filesystem::path name = fuzz::ScratchFolder() / "program.vmc";
  // The input is written to disk as a code file, since the reader takes an opened file rather than
  // memory.
  fuzz::WriteFile(name, {data, size});

  LoadFiles files;
  TextFile* code = files.OpenForReading(name);
  fuzz::Require(code != nullptr, "the code file cannot be opened");
  std::vector<std::uint8_t> image;
  // Input the reader refuses ends the run; only an accepted image is checked.
  if (!ReadCodeImage(code, image)) return 0;
  fuzz::Require(!image.empty() && image.back() == kCodeImageEnd, "a code image does not end in ret");
  // ProgramBytes counts without the closing ret, so an image of n bytes holds n-1 program bytes.
  fuzz::Require(ProgramBytes(image) == image.size() - 1, "the program's bytes are miscounted");
  for (const int codeSize : {0, 1, 64, static_cast<int>(kDefaultCodeSize)}) {
    std::vector<std::uint8_t> fitted = image;
    if (FitCodeImage(fitted, codeSize)) {
      fuzz::Require(fitted.size() == static_cast<std::size_t>(codeSize), "a fitted image has another size");
      // Only the shorter of the two is compared, so both padding past the image and a cut below
      // its end pass.
      fuzz::Require(std::equal(fitted.begin(), fitted.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(fitted.size(), image.size())),
                               image.begin()),
                    "fitting changed the program");
    } else {
      fuzz::Require(fitted == image, "a refused fit changed the image");
      // A refusal is allowed only when the program bytes themselves exceed the memory.
      fuzz::Require(ProgramBytes(image) > static_cast<std::size_t>(codeSize), "a program that fits is refused");
    }
  }
  return 0;
}
