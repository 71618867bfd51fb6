#pragma once
// The serial port on Windows: a communications device (\\.\COMn) opened without sharing, as
// Windows holds a port for one program, and driven with time-outs set for every transfer from
// the deadline it has.
#include "SerialPort.h"

namespace quillon {

class WindowsSerialPort final : public SerialPort {
 public:
  WindowsSerialPort() = default;
  WindowsSerialPort(const WindowsSerialPort&) = delete;
  WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;
  ~WindowsSerialPort() override { Close(); }

  OpenResult Open(const std::filesystem::path& device, std::uint32_t rate) override;
  void Close() override;
  // A Win32 error code (GetLastError).
  int SystemError() const override { return error_; }

  void DiscardInput() override;
  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
  IoResult Read(std::vector<std::uint8_t>& into, Clock::time_point deadline) override;

 private:
  OpenResult Refuse(OpenResult result, unsigned long error);
  // COMMTIMEOUTS in milliseconds, without multipliers.
  bool SetTimeouts(unsigned long readInterval, unsigned long readTotal, unsigned long writeTotal);

  void* handle_ = nullptr;  // the port, a HANDLE; null while closed
  void* hold_ = nullptr;    // the named object that marks the port as ours; null while closed
  int error_ = 0;
};

}  // namespace quillon
