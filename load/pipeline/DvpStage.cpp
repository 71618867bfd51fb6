/*
 * Runs the DVP stage: reads and translates the dropped program, creates the VMAsm output and hands
 * the MELSEC translator its input, throwing StageFailure at the first step that fails.
 */
#include "DvpStage.h"

#include <filesystem>

#include "StageFailure.h"
#include "WideText.h"

namespace quillon {

void RunDvpStage(DvpTranslator& dvp, MelsecTranslator& melsec) {
  if (!dvp.ReadProgram()) {
    std::error_code error;
    // The error_code overload keeps exists from throwing; a file whose existence cannot be checked
    // counts as missing.
    if (!std::filesystem::exists(dvp.DroppedName(), error)) {
      throw StageFailure(L"Возникли ошибки при чтении dvp-файл: файл " + PathText(dvp.DroppedName()) +
                         L" не существует.");
    }
    throw StageFailure(L"Возникли ошибки при чтении dvp-файл");
  }
  if (!dvp.Translate()) throw StageFailure(L"Возникли ошибки при трансляции dvp-файла");
  if (!melsec.CreateOutput(dvp.ListingName(), dvp.DroppedName())) {
    throw StageFailure(L"Не удается создать vma-файл");
  }
  // With the tokens in memory, ReadListing does not read the listing back.
  melsec.TakeInput(dvp.Listing(), dvp.Log(), dvp.TakeListingTokens());
}

}  // namespace quillon
