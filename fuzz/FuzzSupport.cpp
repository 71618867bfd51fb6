#include "FuzzSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "VirtualMachine.h"

namespace quillon::fuzz {
namespace {

// Removes the scratch folder when the process ends normally; a crashed run leaves it behind
// in the temporary folder, with the files of the input that crashed.
struct Scratch {
  Scratch() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
#ifdef _WIN32
    // No mkdtemp on Windows: a folder of a random name, made anew; create_directory says false
    // when the name is taken, so another run's folder is never shared.
    if (error) Fail("no temporary folder for the scratch folder");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate = base / ("quillon-fuzz-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, error)) {
        path = candidate;
        return;
      }
    }
    Fail("cannot create the scratch folder in " + base.string());
#else
    std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / "quillon-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch folder " + pattern);
    path = pattern;
#endif
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
  static const Scratch scratch;
  return scratch.path;
}

void WriteFile(const std::filesystem::path& name, std::span<const std::uint8_t> bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) Fail("cannot write the scratch file " + name.string());
}

void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

std::uint8_t Choices::Byte() {
  if (bytes_.empty()) return 0;
  const std::uint8_t value = bytes_.front();
  bytes_ = bytes_.subspan(1);
  return value;
}

std::uint16_t Choices::Word() {
  const std::uint16_t low = Byte();
  return static_cast<std::uint16_t>(low | (Byte() << 8));
}

std::size_t Choices::Below(std::size_t count) {
  if (count <= 1) return 0;
  const std::size_t value = count <= 256 ? Byte() : Word();
  return value % count;
}

std::vector<std::uint8_t> Choices::Bytes(std::size_t most) {
  const std::size_t taken = std::min(most, bytes_.size());
  std::vector<std::uint8_t> bytes(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(taken));
  bytes_ = bytes_.subspan(taken);
  return bytes;
}

std::vector<std::uint8_t> Choices::Rest() { return Bytes(bytes_.size()); }

bool VmRefusesCode(const std::vector<std::uint8_t>& code) {
  VirtualMachine machine;
  machine.LoadCode(code);
  // Conditional paths open up only for some inputs and markers: a few patterns of both, and the
  // edges between them.
  std::minstd_rand bits(1);
  for (int scan = 0; scan < 6; ++scan) {
    for (std::size_t word = 0; word < VirtualMachine::kInputs / 16; ++word) {
      machine.SetWord(BitArea::kInput, word, scan % 3 == 2 ? static_cast<std::uint16_t>(bits()) :
                                               scan % 3 == 1 ? 0xFFFF : 0);
    }
    machine.Scan();
    if ((machine.ErrorFlags() & VirtualMachine::kBadCode) != 0) return true;
  }
  return false;
}

}  // namespace quillon::fuzz
