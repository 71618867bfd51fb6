#pragma once
// Drives a connected target from a script of commands, one a line:
//   set NAME VALUE   an input or marker bit (x5, m10) to 0 or 1, sent with the next scan
//   scan [K]         K program cycles (1 when not given): write, scan, read, each
//   get NAME         prints NAME=VALUE for an input, output or marker bit, or a timer value (t3)
//   flags            prints flags=VALUE with the VM's error flags
//   reset            resets the program state, then reads
// Blank lines and lines starting with # are skipped.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "ControllerImage.h"
#include "ControllerLibrary.h"

namespace quillon {

class RunScript {
 public:
  enum class Outcome {
    Done,          // every line was carried out
    BadLine,       // a line could not be read; the message names it
    LibraryError,  // an operation failed; the message is the library's text
  };

  // `record` is connected; the script gives it its image blocks.
  RunScript(ControllerLibrary& library, ControllerRecord& record);

  // Reads the target's images once; then runs the script.
  Outcome Run(std::istream& script, std::ostream& out);
  const std::string& Message() const { return message_; }

 private:
  Outcome Line(const std::string& line, std::ostream& out);
  bool Call(std::int32_t result);
  bool Read();

  ControllerLibrary& library_;
  ControllerRecord& record_;
  ControllerImage image_;
  std::string message_;
};

}  // namespace quillon
