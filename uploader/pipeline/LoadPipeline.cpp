#include "LoadPipeline.h"

#include <optional>

#include "ControllerProgrammer.h"
#include "DvpStage.h"
#include "DvpTranslator.h"
#include "LoadFiles.h"
#include "MelsecStage.h"
#include "MelsecTranslator.h"
#include "StageFailure.h"
#include "VMAAssembler.h"

namespace quillon {
namespace {

// Everything one load creates. Destroying it closes every file of the load, each once.
struct Load {
  Load(const std::filesystem::path& dropped)
      : dvp(files, dropped), melsec(files), assembler(files), programmer(record) {}

  LoadFiles files;
  DvpTranslator dvp;
  MelsecTranslator melsec;
  VMAAssembler assembler;
  ControllerRecord record{};
  ControllerProgrammer programmer;
};

}  // namespace

bool RunLoad(const std::filesystem::path& dropped, const LoadTarget& target, LoadReporter& reporter,
             const std::function<void()>& releasePort) {
  const std::wstring success = L"Проект успешно загружен " + target.suffix;
  if (releasePort) releasePort();

  std::optional<Load> load;
  try {
    load.emplace(dropped);
    reporter.Progress(0);

    RunDvpStage(load->dvp, load->melsec);
    reporter.Progress(1);

    RunMelsecStage(load->melsec, load->assembler, dropped);
    reporter.Progress(2);

    if (!load->assembler.ReadSource()) throw StageFailure(L"Возникли ошибки при чтении vma-файла");
    if (!load->assembler.Assemble()) throw StageFailure(L"Возникли ошибки при ассемблировании");
    load->programmer.TakeInput(load->assembler.CodeFile(), load->melsec.Log());
    reporter.Progress(3);

    if (!load->programmer.ReadCode()) throw StageFailure(L"Возникли ощибки при чтении vmc-файла");
    load->programmer.SetTarget(target.port, target.rate);
    if (!load->programmer.Program()) {
      throw StageFailure(L"Возникли ошибки при программировании контроллера");
    }
    reporter.Progress(kLoadStages);

    // The files stay open while the user reads the message, and are closed after it.
    reporter.Message(success, L"Загрузчик", MessageKind::Information);
    load.reset();
    reporter.Progress(0);
    return true;
  } catch (const StageFailure& failure) {
    load.reset();  // the log is complete before the user sees the failure
    reporter.Message(failure.Text(), L"Ошибка транслятора", MessageKind::Error);
    reporter.Progress(0);
    return false;
  }
}

}  // namespace quillon
