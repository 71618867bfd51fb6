#pragma once
// The stages of a load after the DVP stage, chained as the load chains them, without the load's
// window or controller: listing -> VMAsm source -> VMC code file -> code image.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "LoadFiles.h"
#include "MelsecTranslator.h"

namespace quillon::fuzz {

// The shipped device map, which every translation of a load reads.
std::filesystem::path ShippedDeviceMap();

// Runs the MELSEC stage on what `melsec` holds, then assembles the source and reads the code
// file back. True when every stage accepted its input; `image` is then the code image.
// Requires what holds for any listing: the source can be read, and assembled code read back.
bool TranslateListing(LoadFiles& files, MelsecTranslator& melsec, const std::filesystem::path& dropped,
                      std::vector<std::uint8_t>& image);

// The promise of an accepted translation: the code runs on the virtual machine without being
// refused as bad code.
void RequireRunnable(const std::vector<std::uint8_t>& image);

}  // namespace quillon::fuzz
