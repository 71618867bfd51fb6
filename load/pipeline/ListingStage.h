#pragma once
// The load of a MELSEC listing (a file named *.melsec, written by hand or kept from an earlier
// load): there is no DVP program to translate, so the load starts at the MELSEC stage with the
// listing itself, read once and never written. The stages keep their numbers.
#include <filesystem>
#include <memory>
#include <string>

#include "MelsecTranslator.h"
#include "TextFile.h"

namespace quillon {

// What the load says in the DVP stage's place, after the stage's name ("трансляция DVP").
std::wstring DvpStageSkippedText(const std::filesystem::path& listing);

// The DVP stage of a listing's load: its part of the log says that it was skipped and ends with
// a summary like every stage's part, so that the later stages' parts are found as in any load.
// Throws StageFailure when there is no log to say it in.
void SkipDvpStage(TextFile* log, const std::filesystem::path& listing);

// The start of the MELSEC stage of a listing's load: reads the listing (HandListing.h) into
// `text`, has the MELSEC translator create its VMAsm source and hands it the listing and the
// log. Throws StageFailure with the text the user sees; the log says why the listing could not
// be read.
void TakeHandListing(MelsecTranslator& melsec, const std::filesystem::path& listing, TextFile* log,
                     std::unique_ptr<TextFile>& text);

}  // namespace quillon
