// VMAsm source through the assembler into a VMC code file, read back. Any source is assembled
// or refused without harm; an accepted one reads back as a code image that ends in ret.
#include "FuzzSupport.h"
#include "LoadFiles.h"
#include "VMAAssembler.h"
#include "VmcCodeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::filesystem::path dropped = fuzz::ScratchFolder() / "program.vma";
  fuzz::WriteFile(dropped, {data, size});

  LoadFiles files;
  TextFile* source = files.OpenForReading(dropped);
  TextFile* log = files.Create(fuzz::ScratchFolder() / "program.log");
  fuzz::Require(source != nullptr && log != nullptr, "the source or the log cannot be opened");
  VMAAssembler assembler(files);
  fuzz::Require(assembler.CreateCodeFile(dropped, dropped), "the code file cannot be created");
  assembler.TakeInput(source, log);
  fuzz::Require(assembler.ReadSource(), "the source cannot be read");
  if (!assembler.Assemble()) return 0;
  std::vector<std::uint8_t> image;
  fuzz::Require(ReadCodeImage(assembler.CodeFile(), image), "an assembled code file cannot be read back");
  fuzz::Require(!image.empty() && image.back() == kCodeImageEnd, "a code image does not end in ret");
  return 0;
}
