#include "LoadPipeline.h"

#include <new>
#include <optional>

#include "ControllerProgrammer.h"
#include "DvpStage.h"
#include "DvpTranslator.h"
#include "LoadFiles.h"
#include "LogSection.h"
#include "MelsecStage.h"
#include "MelsecTranslator.h"
#include "StageFailure.h"
#include "VMAAssembler.h"
#include "WideText.h"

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

// `log` is the name the load's log was created under, empty when it could not be created (a log
// of an earlier load under that name would tell of another load).
LoadFailure Failed(const StageFailure& failure, const std::filesystem::path& log, int finishedStages) {
  LoadFailure failed{failure.Text(), L"Ошибка транслятора", log, {}};
  if (!log.empty()) failed.logSection = ReadFailedStageSection(log, finishedStages);
  return failed;
}

}  // namespace

bool RunLoad(const std::filesystem::path& dropped, const LoadTarget& target, LoadReporter& reporter,
             const std::function<void()>& releasePort) {
  const std::wstring success = L"Проект успешно загружен " + target.suffix;
  if (releasePort) releasePort();

  std::optional<Load> load;
  int finished = 0;
  auto finish = [&](int stages) {
    finished = stages;
    reporter.Progress(stages);
  };
  try {
    load.emplace(dropped);
    finish(0);

    RunDvpStage(load->dvp, load->melsec);
    finish(1);

    RunMelsecStage(load->melsec, load->assembler, dropped);
    finish(2);

    if (!load->assembler.ReadSource()) throw StageFailure(L"Возникли ошибки при чтении vma-файла");
    if (!load->assembler.Assemble()) throw StageFailure(L"Возникли ошибки при ассемблировании");
    load->programmer.TakeInput(load->assembler.CodeFile(), load->melsec.Log());
    finish(3);

    if (!load->programmer.ReadCode()) throw StageFailure(L"Возникли ощибки при чтении vmc-файла");
    load->programmer.SetTarget(target.port, target.rate);
    if (!load->programmer.Program()) {
      throw StageFailure(L"Возникли ошибки при программировании контроллера");
    }
    finish(kLoadStages);

    // The files stay open while the user reads the message, and are closed after it.
    reporter.Message(success, L"Загрузчик", MessageKind::Information);
    load.reset();
    reporter.Progress(0);
    return true;
  } catch (const StageFailure& failure) {
    const TextFile* log = load ? load->dvp.Log() : nullptr;
    const std::filesystem::path logName = log != nullptr ? log->Name() : std::filesystem::path();
    load.reset();  // the log is complete before the user sees the failure
    reporter.Failure(Failed(failure, logName, finished));
    reporter.Progress(0);
    return false;
  }
}

std::wstring UnexpectedLoadErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return L"Не хватает памяти для загрузки проекта.";
  } catch (const std::exception& other) {
    return L"Загрузка прервана из-за ошибки: " + FromUtf8(other.what());
  } catch (...) {
  }
  return L"Загрузка прервана из-за неизвестной ошибки.";
}

}  // namespace quillon
