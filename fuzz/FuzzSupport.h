#pragma once
// What the fuzz targets share: a scratch folder per process for the files a stage insists on,
// a reader that takes decisions from the fuzzer's bytes, and the checks whose failure is a
// finding. A target is one LLVMFuzzerTestOneInput; libFuzzer drives it in the fuzzers, and the
// replay tests feed it every file of its corpus.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quillon::fuzz {

// A folder of this process's own under the temporary folder, created on first use and removed
// when the process ends. Targets overwrite their files in it on every input.
const std::filesystem::path& ScratchFolder();

void WriteFile(const std::filesystem::path& name, std::span<const std::uint8_t> bytes);

// A broken promise of the code under test: says which one on standard error and aborts, so that
// libFuzzer keeps the input and a replay test fails.
[[noreturn]] void Fail(std::string_view what);
inline void Require(bool condition, std::string_view what) {
  if (!condition) Fail(what);
}

// Takes choices from the front of the input; once it runs dry every choice is 0, so that each
// input means one thing and a shorter input is a smaller case.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::uint8_t Byte();
  std::uint16_t Word();
  // A number from 0 to `count` - 1 (0 when `count` is 0).
  std::size_t Below(std::size_t count);
  // Up to `most` bytes (fewer when the input ends).
  std::vector<std::uint8_t> Bytes(std::size_t most);
  std::vector<std::uint8_t> Rest();
  bool Empty() const { return bytes_.empty(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Whether the virtual machine refuses `code` as bad code (unknown or cut opcode, a jump or call
// outside it) within a few scans, the inputs toggled between them.
bool VmRefusesCode(const std::vector<std::uint8_t>& code);

}  // namespace quillon::fuzz
