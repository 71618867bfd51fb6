#pragma once
// The lines a person types at plc-run's prompt, edited on the terminal with libedit: the
// arrows move in the line and go back through the lines typed before, which the history file
// keeps for the next session. Ctrl-C abandons the line being typed for a fresh prompt, and
// Ctrl-D on an empty line ends the input. Windows builds read the typed lines as they come.
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace quillon::tools {

class LineEditor {
 public:
  // Where the lines typed are kept: Quillon/plc-run_history in the user's state folder
  // ($XDG_STATE_HOME, or ~/.local/state when that is unset or not absolute). Empty when
  // neither is known.
  static std::filesystem::path HistoryFile();

  // An editor when `in` is standard input, `prompts` standard output or error, both of them a
  // terminal, and the build edits lines; none otherwise, and the lines are read from `in` as
  // from a file. A history that cannot be read or written is a note on `notes`, once.
  static std::unique_ptr<LineEditor> Open(std::istream& in, std::ostream& prompts, std::string prompt,
                                          std::ostream& notes);

  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // The next line typed, without its end; false at the end of the input. While the line is
  // typed, Ctrl-C belongs to the editor; the program's own handling of it is back on return.
  bool Next(std::string& line);

 private:
  struct State;
  explicit LineEditor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillon::tools
