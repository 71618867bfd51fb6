#pragma once
// A line that tells how far a long scan command has come, for a person waiting at a terminal:
// drawn over itself (carriage return) once the scan has run a while, and wiped when it ends,
// so that the terminal shows afterwards what it would have shown without it. Nothing at all
// is written to a stream that is no terminal: a pipe's reader gets the same bytes as ever.
#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>

namespace quillon::tools {

class ScanProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A scan that ends sooner shows nothing; the line is drawn again at most this often.
  static constexpr std::chrono::milliseconds kFirstShown{1000};
  static constexpr std::chrono::milliseconds kRedrawn{100};

  // `terminal`: whether `out` reaches one (see TerminalStreams.h). The clock is asked at every cycle.
  ScanProgress(std::ostream& out, bool terminal, Clock clock = std::chrono::steady_clock::now);

  void Start(unsigned cycles);
  // After `done` of the cycles.
  void Update(unsigned done);
  // Wipes the line, if one was drawn. Every Start ends with a Finish, also a failed scan.
  void Finish();

 private:
  std::ostream& out_;
  bool terminal_;
  Clock clock_;
  unsigned cycles_ = 0;
  std::chrono::steady_clock::time_point started_, drawn_;
  std::size_t shownColumns_ = 0;  // of the line on the terminal; 0: none drawn
};

}  // namespace quillon::tools
