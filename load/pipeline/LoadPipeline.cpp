#include "LoadPipeline.h"

#include <memory>
#include <new>
#include <optional>

#include "ControllerProgrammer.h"
#include "DvpStage.h"
#include "DvpTranslator.h"
#include "FileName.h"
#include "ListingStage.h"
#include "LoadFiles.h"
#include "LogSection.h"
#include "MelsecStage.h"
#include "MelsecTranslator.h"
#include "ProgramLock.h"
#include "StageFailure.h"
#include "VMAAssembler.h"
#include "WideText.h"

namespace quillon {
namespace {

// Everything one load creates. Destroying it closes every file of the load, each once.
struct Load {
  explicit Load(const std::filesystem::path& dropped) : melsec(files), assembler(files), programmer(record) {
    if (IsListingName(dropped)) {
      log = files.Create(NamesOfLoad(dropped).log, dropped);
    } else {
      dvp.emplace(files, dropped);
      log = dvp->Log();
    }
  }

  LoadFiles files;
  std::optional<DvpTranslator> dvp;  // none for a listing, whose DVP stage is skipped
  TextFile* log = nullptr;
  std::unique_ptr<TextFile> listing;  // a dropped listing as its MELSEC stage reads it
  MelsecTranslator melsec;
  VMAAssembler assembler;
  ControllerRecord record{};
  ControllerProgrammer programmer;
  LogParts logParts;

  // `stages` stages have finished: the log's part of the next begins here.
  void Finished(int stages) {
    if (log != nullptr) logParts.StageFinished(*log, stages);
  }
};

// The failure as the user sees it: the stage's text, with what to do about a full disk when a
// file of the load could not be written, and the failing stage's part of the log, read through
// the log the load wrote. No log is named when none could be created (a log of an earlier load
// under that name would tell of another load); null `load`: the load ended before it began.
LoadFailure Failed(const StageFailure& failure, Load* load, int finishedStages) {
  LoadFailure failed{failure.Text(), L"Ошибка транслятора", {}, {}};
  if (load == nullptr) return failed;
  if (const int error = load->files.WriteError(); error != 0) failed.text += L": " + WriteFailureText(error);
  if (TextFile* log = load->log) {
    failed.log = log->Name();
    failed.logSection = load->logParts.ReadFailedSection(*log, finishedStages);
  }
  return failed;
}

}  // namespace

bool RunLoad(const std::filesystem::path& dropped, const LoadTarget& target, LoadReporter& reporter,
             const std::function<void()>& releasePort) {
  const std::wstring success = L"Проект успешно загружен " + target.suffix;
  // Held to the end of the load; a second load of the program stops here, having touched
  // nothing, and so does a file that is no program.
  const ProgramLock lock(dropped);
  if (lock.state() == ProgramLock::State::Busy || lock.state() == ProgramLock::State::NotAFile) {
    reporter.Failure(LoadFailure{lock.RefusalText(), L"Загрузчик", {}, {}});
    return false;
  }
  if (releasePort) releasePort();

  std::optional<Load> load;
  int finished = 0;
  auto finish = [&](int stages) {
    finished = stages;
    load->Finished(stages);
    reporter.Progress(stages);
  };
  try {
    load.emplace(dropped);
    finish(0);

    if (load->dvp) {
      RunDvpStage(*load->dvp, load->melsec);
      finish(1);
    } else {
      SkipDvpStage(load->log, dropped);
      finished = 1;
      load->Finished(1);
      reporter.Skipped(1, DvpStageSkippedText(dropped));
      TakeHandListing(load->melsec, dropped, load->log, load->listing);
    }

    RunMelsecStage(load->melsec, load->assembler, dropped);
    finish(2);

    if (!load->assembler.ReadSource()) throw StageFailure(L"Возникли ошибки при чтении vma-файла");
    if (!load->assembler.Assemble()) throw StageFailure(L"Возникли ошибки при ассемблировании");
    load->programmer.TakeInput(load->assembler.CodeFile(), load->melsec.Log());
    load->programmer.ExpectCodeBytes(load->assembler.CodeBytes());
    load->programmer.TakeCodeImage(load->assembler.TakeCodeImage());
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
    LoadFailure failed = Failed(failure, load ? &*load : nullptr, finished);
    load.reset();  // the log is complete before the user sees the failure
    reporter.Failure(failed);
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
