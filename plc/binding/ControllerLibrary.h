#pragma once
// The programs' way into the controller access library: its operations in ordinal order, each
// with the record first and returning the library's 32-bit result (0 meaning failure). The
// operations are virtual so that a test can stand in for the library.
#include <cstdint>
#include <string>

#include "ControllerRecord.h"

namespace quillon {

class ControllerLibrary {
 public:
  virtual ~ControllerLibrary() = default;

  // 1. port 0 with rate 0 is the emulator (preset inputs, outputs, timers and code size first);
  // `mode` is always 1.
  virtual std::int32_t Connect(ControllerRecord& record, std::int32_t mode, std::int32_t port, std::int32_t rate);
  // 2. Ends the connection; the target runs its program.
  virtual std::int32_t Close(ControllerRecord& record);
  // 3. Fills `buffer` with the zero-terminated text of the last failure, cut to `capacity`.
  virtual std::int32_t ErrorText(ControllerRecord& record, wchar_t* buffer, std::int32_t capacity);
  // 4. Writes the code image at record.code, record.code_size bytes, as the target's program.
  virtual std::int32_t Program(ControllerRecord& record);
  // 5. Resets the program state.
  virtual std::int32_t Reset(ControllerRecord& record);
  // 6. One program cycle.
  virtual std::int32_t Scan(ControllerRecord& record);
  // 7. `mask`: kArea* bits; `direction`: kDirectionWrite or kDirectionRead.
  virtual std::int32_t Exchange(ControllerRecord& record, std::int32_t mask, std::int32_t direction);
  // 8. Ends the connection without starting the program and frees the port.
  virtual std::int32_t Release(ControllerRecord& record);

  // Room for any text of the library: a port's failure names the port, the device, the
  // system's reason and where the port is set, which is longer than a line.
  static constexpr std::int32_t kWholeErrorText = 1024;

  // The text of the last failure as ErrorText gives it into a zeroed buffer of `capacity`
  // characters, cut there.
  std::wstring LastErrorText(ControllerRecord& record, std::int32_t capacity = kWholeErrorText);
};

}  // namespace quillon
