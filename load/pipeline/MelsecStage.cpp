/*
 * Runs the MELSEC stage's steps in order, throwing StageFailure at the first that returns false,
 * so the assembler gets its input only once the listing is translated and its code file exists.
 */
#include "MelsecStage.h"

#include "StageFailure.h"

namespace quillon {

void RunMelsecStage(MelsecTranslator& melsec, VMAAssembler& assembler, const std::filesystem::path& dropped) {
  if (!melsec.ReadListing()) throw StageFailure(L"Возникли ошибки при чтении mls-файла");
  if (!melsec.Translate()) throw StageFailure(L"Возникли ошибки при трансляции Melsec-кодов");
  if (!assembler.CreateCodeFile(melsec.OutputName(), dropped)) throw StageFailure(L"Не удается создать vmc-файл");
  assembler.TakeInput(melsec.Output(), melsec.Log(), melsec.TakeSourceTokens());
}

}  // namespace quillon
