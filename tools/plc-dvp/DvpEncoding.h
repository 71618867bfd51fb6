#pragma once
// A MELSEC listing written back as a DVP program file: the inverse of the DVP stage's decoding
// (DvpDecoding), by the same tables of codes and operand kinds (DvpCodes.h). Every entry the DVP
// stage writes is encoded, so that a program read by the DVP stage, listed and encoded again
// lists the same; a listing written by hand is read as HandListing.h reads it for a load.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::tools {

// Why a listing has no DVP program: the line of the file (from 1; 0 for the program as a whole)
// and what is wrong there, as UTF-8 text.
struct EncodingFault {
  int line = 0;
  std::string text;
};

// The DVP program of the listing `bytes` (the listing file's bytes): the header and the
// instruction words, least significant byte first, ending in the END word. False, with the
// first fault and nothing in `program`, when an instruction has no DVP form.
bool EncodeListing(std::string_view bytes, std::vector<std::uint8_t>& program, EncodingFault& fault);

// The instruction words alone, without the header and the END word; `instructions` counts the
// listing's instructions.
bool EncodeListingWords(std::string_view bytes, std::vector<std::uint16_t>& words, EncodingFault& fault,
                        int* instructions = nullptr);

}  // namespace quillon::tools
