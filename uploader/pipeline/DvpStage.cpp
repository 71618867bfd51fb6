/*
 * Translates the DVP program, then creates the MELSEC output named after its listing and lends it
 * the listing and log; each failed step throws StageFailure.
 */
#include "DvpStage.h"

#include "StageFailure.h"

namespace quillon {

void RunDvpStage(DvpTranslator& dvp, MelsecTranslator& melsec) {
  if (!dvp.ReadProgram()) throw StageFailure(L"Возникли ошибки при чтении dvp-файл");
  if (!dvp.Translate()) throw StageFailure(L"Возникли ошибки при трансляции dvp-файла");
  if (!melsec.CreateOutput(dvp.ListingName(), dvp.DroppedName())) {
    throw StageFailure(L"Не удается создать vma-файл");
  }
  melsec.TakeInput(dvp.Listing(), dvp.Log());
}

}  // namespace quillon
