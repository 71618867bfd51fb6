#pragma once
// Numbers of a controller that several parts of the toolchain state, written once: the words of
// its image areas (the controller record's blocks, the protocol's areas, the VM's bits), and the
// counts a controller has when nobody chooses others (the loader's emulator, plc-run, plc-sim).
#include <cstddef>
#include <cstdint>

namespace quillon {

inline constexpr std::size_t kInputWords = 16;   // x0-x255
inline constexpr std::size_t kOutputWords = 16;  // y0-y255
inline constexpr std::size_t kMarkerWords = 64;  // m0-m1023
inline constexpr unsigned kBitsPerWord = 16;

inline constexpr std::uint8_t kDefaultInputs = 120;
inline constexpr std::uint8_t kDefaultOutputs = 120;
inline constexpr std::uint8_t kDefaultTimers = 32;
inline constexpr std::uint16_t kDefaultCodeSize = 8192;
// The rate of a controller's serial line: what the loader connects at, and what plc-run and
// plc-sim use unless told otherwise.
inline constexpr int kDefaultBaudRate = 250000;

}  // namespace quillon
