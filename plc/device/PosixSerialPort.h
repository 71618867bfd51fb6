#pragma once
// The serial port on POSIX systems: a terminal device opened without blocking, held with
// TIOCEXCL and an exclusive flock, and driven with poll.
#include "SerialLine.h"
#include "SerialPort.h"

namespace quillon {

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort() = default;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;
  ~PosixSerialPort() override { Close(); }

  OpenResult Open(const std::filesystem::path& device, std::uint32_t rate) override;
  void Close() override;
  int SystemError() const override { return error_; }

  void DiscardInput() override;
  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
  IoResult Read(std::vector<std::uint8_t>& into, Clock::time_point deadline) override;

  // The open descriptor (non-blocking), or -1.
  int Descriptor() const { return descriptor_; }

 private:
  OpenResult Refuse(OpenResult result, int error);

  int descriptor_ = -1;
  bool exclusive_ = false;
  SavedLineSettings before_;  // the device's settings when it was opened, put back by Close
  int error_ = 0;
};

}  // namespace quillon
