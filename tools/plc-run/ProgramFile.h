#pragma once
// The program file that plc-run is given: a DVP program or a MELSEC listing, which go through the
// stages of a load, or a VMC code file. A file that is neither must never end up as the target's program,
// so a code file is checked for being code text before a byte of it is written anywhere.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon::tools {

// A program that goes through the stages of a load: a DVP program (.dvp in any case) or a MELSEC
// listing written by hand (.melsec in any case). Every other file is read as a code file.
bool IsLoadSource(const std::filesystem::path& file);

// A regular file that can be opened for reading (a program or a script); else false with the
// reason.
bool CheckProgramFile(const std::filesystem::path& file, std::string& reason);

// Reads a VMC code file into the code image that is written into a target (its bytes, then the
// closing return instruction), by the loader's reading rule. Before that, the file must be code
// text: lines of one to three bytes, each written in hexadecimal ("0x8C"), separated by
// blanks, and at least one of them. Otherwise false with the reason, and `image` is left empty.
bool ReadCodeText(const std::filesystem::path& file, std::vector<std::uint8_t>& image, std::string& reason);

}  // namespace quillon::tools
