#pragma once
#include "DvpTranslator.h"
#include "MelsecTranslator.h"

namespace quillon {

// The DVP stage of a load: reads and translates the DVP program, has the MELSEC translator
// create its VMAsm source and hands it the listing (its tokens too, in memory) and the log.
// Throws StageFailure with the text the user sees.
void RunDvpStage(DvpTranslator& dvp, MelsecTranslator& melsec);

}  // namespace quillon
