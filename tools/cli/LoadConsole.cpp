/*
 * Prints a load on the console. RunLoad drives the stages and calls back into ConsoleReporter,
 * which writes one numbered line per finished stage with the file that stage made or why it was
 * skipped. Errors and failures go to the error stream, and a failure is followed by the failing
 * stage's part of the log, cut to a line limit. LoadOnConsole wraps the run so that any exception
 * becomes one printed line and a false result.
 */
#include "LoadConsole.h"

#include "DisconnectRequest.h"
#include "FileName.h"
#include "LogSection.h"
#include "WideText.h"

namespace quillon::tools {

ConsoleReporter::ConsoleReporter(const std::filesystem::path& dropped, const LoadTarget& target,
                                 std::ostream* progress, std::ostream& errors)
    : progress_(progress), errors_(errors) {
  // The result texts are ready before any stage runs, so Progress only has to pick one by index:
  // the listing, source and code files for stages one to three, and the target for the fourth (the
  // emulator's name when port and rate are both 0, else COM3 for port 3).
  const LoadFileNames names = NamesOfLoad(dropped);
  stageResults_[0] = ToUtf8(PathText(names.listing));
  stageResults_[1] = ToUtf8(PathText(names.source));
  stageResults_[2] = ToUtf8(PathText(names.code));
  stageResults_[3] = target.port == 0 && target.rate == 0 ? "эмулятор" : "COM" + std::to_string(target.port);
}

void ConsoleReporter::Progress(int finishedStages) {
  // Named as the stage failures name them, so that a run reads in one language.
  static const char* const kStages[kLoadStages] = {"трансляция DVP", "трансляция MELSEC", "ассемблирование",
                                                   "программирование"};
  // finishedStages counts from 1, so a count of 2 prints "[2/…]" with index 1. A count outside 1
  // to kLoadStages prints nothing rather than reading past the arrays.
  if (finishedStages < 1 || finishedStages > kLoadStages) return;
  if (progress_ == nullptr) return;
  *progress_ << '[' << finishedStages << '/' << kLoadStages << "] " << kStages[finishedStages - 1] << ": "
             << stageResults_[finishedStages - 1] << std::endl;
}

void ConsoleReporter::Skipped(int finishedStages, const std::wstring& why) {
  if (finishedStages >= 1 && finishedStages <= kLoadStages) stageResults_[finishedStages - 1] = ToUtf8(why);
  Progress(finishedStages);
}

void ConsoleReporter::Message(const std::wstring& text, const std::wstring&, MessageKind kind) {
  if (kind == MessageKind::Error) {
    errors_ << ToUtf8(text) << std::endl;
  } else if (progress_ != nullptr) {
    *progress_ << ToUtf8(text) << std::endl;
  }
}

void PrintLogSection(std::wstring_view section, const std::filesystem::path& log, std::ostream& out,
                     std::size_t maxLines) {
  std::size_t shown = 0, more = 0;
  while (!section.empty()) {
    const std::size_t end = section.find(L'\n');
    const std::wstring_view line = section.substr(0, end);
    // With no newline left, the rest is one last line. A trailing newline empties the section, so
    // no empty extra line is printed.
    section.remove_prefix(end == std::wstring_view::npos ? section.size() : end + 1);
    if (shown < maxLines) {
      out << ToUtf8(line) << '\n';
      ++shown;
    } else {
      ++more;
    }
  }
  // Only the lines not shown are counted. For example, 45 lines with the default limit of 40 print
  // 40 lines and then report 5 more.
  if (more > 0) out << "... ещё строк: " << more << "; весь журнал: " << ToUtf8(PathText(log)) << '\n';
}

void PrintFailedStage(const std::filesystem::path& log, int finishedStages, std::ostream& out, std::size_t maxLines) {
  PrintLogSection(ReadFailedStageSection(log, finishedStages), log, out, maxLines);
}

void ConsoleReporter::Failure(const LoadFailure& failure) {
  errors_ << ToUtf8(failure.text) << std::endl;
  PrintLogSection(failure.logSection, failure.log, errors_);
}

bool LoadOnConsole(const std::filesystem::path& dropped, const LoadTarget& target, std::ostream* progress,
                   std::ostream& errors) {
  try {
    ConsoleReporter reporter(dropped, target, progress, errors);
    return RunLoad(dropped, target, reporter, [&errors] { RequestDisconnect(errors); });
  } catch (...) {
    // Not a stage failure (those the load reports itself), such as memory running out: the files
    // of the load are closed by now. A failure to report, not an end of the process.
    errors << ToUtf8(UnexpectedLoadErrorText(std::current_exception())) << std::endl;
    return false;
  }
}

}  // namespace quillon::tools
