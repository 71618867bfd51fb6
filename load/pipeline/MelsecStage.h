#pragma once
#include <filesystem>

#include "MelsecTranslator.h"
#include "VMAAssembler.h"

namespace quillon {

// The MELSEC stage of a load: reads and translates the listing, has the assembler create its
// VMC code file and hands it the VMAsm source (its tokens too, in memory) and the log. Throws
// StageFailure with the text the user sees.
void RunMelsecStage(MelsecTranslator& melsec, VMAAssembler& assembler, const std::filesystem::path& dropped);

}  // namespace quillon
