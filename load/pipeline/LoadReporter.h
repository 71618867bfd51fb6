#pragma once
// How a load tells its user what happens: the window shows a progress bar and a message box,
// the command-line tool prints lines.
#include <filesystem>
#include <string>

namespace quillon {

enum class MessageKind { Information, Error };

// A load that ended at a stage, with what the user needs to find out why.
struct LoadFailure {
  std::wstring text;     // the stage's text
  std::wstring caption;
  std::filesystem::path log;  // the load's log; empty when none could be written
  std::wstring logSection;    // what the failing stage wrote into the log
};

class LoadReporter {
 public:
  virtual ~LoadReporter() = default;
  // The number of finished stages, 0 to 4; back to 0 when the load has ended.
  virtual void Progress(int finishedStages) = 0;
  // A stage the load had no work for (the DVP stage of a MELSEC listing) counts as finished:
  // `finishedStages` as Progress has it, `why` what to show after the stage's name. A reporter
  // that shows no difference moves on as for a finished stage.
  virtual void Skipped(int finishedStages, const std::wstring& why) {
    static_cast<void>(why);
    Progress(finishedStages);
  }
  // The outcome of the load, once per load; returns when the user has seen it.
  virtual void Message(const std::wstring& text, const std::wstring& caption, MessageKind kind) = 0;
  // The outcome of a load that failed, in place of Message. A reporter that has nowhere to show
  // the log's part shows the stage's text alone.
  virtual void Failure(const LoadFailure& failure) { Message(failure.text, failure.caption, MessageKind::Error); }
};

}  // namespace quillon
