#pragma once
// How a load tells its user what happens: the window shows a progress bar and a message box,
// the command-line tool prints lines.
#include <string>

namespace quillon {

enum class MessageKind { Information, Error };

class LoadReporter {
 public:
  virtual ~LoadReporter() = default;
  // The number of finished stages, 0 to 4; back to 0 when the load has ended.
  virtual void Progress(int finishedStages) = 0;
  // The outcome of the load, once per load; returns when the user has seen it.
  virtual void Message(const std::wstring& text, const std::wstring& caption, MessageKind kind) = 0;
};

}  // namespace quillon
