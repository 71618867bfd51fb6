// Writes a generated DVP program (DvpProgram.h) to a file, for the scripts that time a whole
// plc-load process on a program of a given size.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "DvpProgram.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_write_dvp INSTRUCTIONS FILE\n";
    return 2;
  }
  const std::size_t instructions = std::strtoull(argv[1], nullptr, 10);
  const std::vector<std::uint8_t> bytes = quillon::bench::GenerateDvpProgram(instructions);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "bench_write_dvp: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
