#pragma once
// One load of a program at a time. Two loads of the same file at once would write the same
// listing, source and code files, and one could read back what the other had just emptied and
// program it: a load holds an exclusive lock on the dropped file itself for its whole run. The
// system lets go of the lock when the process ends, however it ends, so a crashed load never
// leaves a program locked. Nothing is created for the lock: a load that finds the program
// locked leaves every file as it was.
#include <filesystem>
#include <string>

namespace quillon {

class ProgramLock {
 public:
  enum class State {
    Held,        // this load holds the lock
    Busy,        // another load of the same program holds it
    NotAFile,    // a FIFO, a device, a socket: no program, and reading one could block forever
    Unreadable,  // missing or not to be opened: the load's first stage says why in its log
  };

  // Opens `program` without blocking and without taking a terminal, and locks it when it is a
  // regular file. A folder counts as unreadable: the first stage names it in the log.
  explicit ProgramLock(const std::filesystem::path& program);
  ~ProgramLock();
  ProgramLock(const ProgramLock&) = delete;
  ProgramLock& operator=(const ProgramLock&) = delete;

  State state() const { return state_; }

  // The user's text for a state that ends the load before it starts (Busy, NotAFile).
  std::wstring RefusalText() const;

 private:
  std::filesystem::path program_;
  State state_ = State::Unreadable;
  enum class Kind { Fifo, Socket, Device };
  Kind kind_ = Kind::Device;  // what NotAFile found
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace quillon
