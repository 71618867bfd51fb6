#pragma once
// A serial port inside the test process: what the link writes is cut into frames and handed to
// a responder (usually a VirtualController), whose answers are read back at once. Nothing ever
// waits: a read with nothing to give times out at once. Every byte in both directions is
// counted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Protocol.h"
#include "SerialPort.h"

namespace quillon::test {

class LoopbackPort final : public SerialPort {
 public:
  // Returns the bytes of the answer to a request (empty for none).
  using Responder = std::function<std::vector<std::uint8_t>(const protocol::Frame&)>;

  explicit LoopbackPort(Responder responder) : responder_(std::move(responder)) {}

  OpenResult Open(const std::filesystem::path& device, std::uint32_t rate) override;
  void Close() override { open_ = false; }
  int SystemError() const override { return systemError; }
  void DiscardInput() override { inbox_.clear(); }
  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
  IoResult Read(std::vector<std::uint8_t>& into, Clock::time_point deadline) override;

  // What Open answers; kOpened by default.
  OpenResult openResult = OpenResult::kOpened;
  int systemError = 0;
  // The device goes away when this request (counted from 1) arrives: it is not answered, and
  // every read and write after it says the device is gone.
  std::optional<std::size_t> goneAfter;

  bool IsOpen() const { return open_; }
  std::size_t Requests() const { return requests_; }
  std::size_t BytesWritten() const { return written_; }
  std::size_t BytesRead() const { return read_; }
  std::filesystem::path OpenedDevice() const { return device_; }
  std::uint32_t OpenedRate() const { return rate_; }

 private:
  Responder responder_;
  protocol::FrameReader reader_;
  std::vector<std::uint8_t> inbox_;
  bool open_ = false;
  bool gone_ = false;
  std::size_t requests_ = 0;
  std::size_t written_ = 0;
  std::size_t read_ = 0;
  std::filesystem::path device_;
  std::uint32_t rate_ = 0;
};

}  // namespace quillon::test
