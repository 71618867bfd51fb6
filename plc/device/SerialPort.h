#pragma once
// A serial port as the serial link needs it: opened exclusively, raw, 8 data bits, no parity,
// one stop bit, no flow control, at any rate the port can do; bytes written and read with a
// deadline, never waiting past it. One implementation per platform (PosixSerialPort.cpp,
// WindowsSerialPort.cpp), chosen by CreateSerialPort.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace quillon {

class SerialPort {
 public:
  using Clock = std::chrono::steady_clock;

  enum class OpenResult {
    kOpened,
    kMissing,          // no such device
    kNoPermission,     // the user may not open it
    kBusy,             // another program holds it
    kNotSerial,        // it exists but is no serial port
    kRateUnsupported,  // the port cannot run at the rate
    kFailed,           // anything else; SystemError() tells the platform's error number
  };

  enum class IoResult {
    kDone,
    kTimedOut,
    kGone,  // the device went away: the port hung up or reports an error
  };

  virtual ~SerialPort() = default;

  // Opens `device` and holds it exclusively until Close; never blocks, also when no device
  // answers on the line. Any input already waiting is discarded.
  virtual OpenResult Open(const std::filesystem::path& device, std::uint32_t rate) = 0;
  virtual void Close() = 0;
  // The platform's error number of the last failed Open.
  virtual int SystemError() const = 0;

  // Throws away whatever has arrived and not been read.
  virtual void DiscardInput() = 0;
  // Writes all of `bytes` before `deadline`; kTimedOut when the port did not take them in time.
  virtual IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;
  // Appends the bytes that have arrived to `into`, waiting for at least one until `deadline`.
  virtual IoResult Read(std::vector<std::uint8_t>& into, Clock::time_point deadline) = 0;
};

// The serial port of this platform.
std::unique_ptr<SerialPort> CreateSerialPort();

}  // namespace quillon
