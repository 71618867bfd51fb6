#pragma once
// A disk that fills up, for loads on a full file system without mounting one: while a FullDisk
// lives, every text file of a load created under a name that ends in its suffix takes its
// capacity in bytes and no more; a write beyond fails with ENOSPC, as the system's own write
// does on a full disk, and what was taken is on disk. Only where the C library can build a
// stream from the test's own functions (glibc); Supported() says whether it is here.
#include <cstdint>
#include <string>

namespace quillon::test {

class FullDisk {
 public:
  FullDisk(std::string suffix, std::uint64_t capacity);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  static bool Supported();
};

}  // namespace quillon::test
