#pragma once
// DVP program files made up for measuring the load: rungs of contacts, blocks, stack
// operations, master control, outputs, timers and counters, all of them operands that the
// shipped device map maps, so that every stage succeeds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::bench {

// The bytes of a DVP program file (header, then the words) holding exactly `instructions`
// instructions. The same count always gives the same file.
std::vector<std::uint8_t> GenerateDvpProgram(std::size_t instructions);

}  // namespace quillon::bench
