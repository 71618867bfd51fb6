#pragma once
// A controller on a serial port, reached through the serial protocol (Protocol.h). Every
// operation is one or more request and answer exchanges; a request that gets no answer in
// time, or a damaged one, is sent again, up to three tries, and then the operation fails with
// a text that says what went wrong.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ControllerLink.h"
#include "Protocol.h"
#include "SerialPort.h"

namespace quillon {

class SerialLink final : public ControllerLink {
 public:
  static constexpr int kTries = 3;
  // What the device may take to act on a request, beyond the time on the wire; the commit of a
  // program (the device writes its program memory) gets longer.
  static constexpr std::chrono::milliseconds kDeviceAllowance{100};
  static constexpr std::chrono::milliseconds kCommitAllowance{2000};
  // `name` names the port in the texts: "COM3", or the device's path when the port was given by
  // it; `origin` is the sentence that says where the COM port's device is chosen (PortOriginText),
  // empty for a device given by its path.
  SerialLink(std::wstring name, std::wstring origin, std::uint32_t rate, std::filesystem::path device,
             std::unique_ptr<SerialPort> serial);
  // The COM port `port`, without a word on where its device was chosen.
  SerialLink(int port, std::uint32_t rate, std::filesystem::path device, std::unique_ptr<SerialPort> serial);
  ~SerialLink() override;

  bool Connect(plc_record& record) override;
  bool Close(plc_record& record) override;
  void Release(plc_record& record) override;
  bool Program(plc_record& record) override;
  bool Reset(plc_record& record) override;
  bool Scan(plc_record& record) override;
  bool Exchange(plc_record& record, unsigned mask, bool write) override;
  std::uint16_t ErrorFlags() const override { return flags_; }

  // Whether the link offers the compact form of the exchange when it connects; it does unless
  // told otherwise. A link that does not talks exactly as hosts of the first form do.
  void OfferChanges(bool offer) { offerChanges_ = offer; }
  // Whether the controller of this session agreed on the compact form.
  bool SpeaksChanges() const { return changes_; }

  // How long one try of a request waits for its answer: both frames' time on the wire at the
  // rate (10 bits a byte), doubled, and the device's allowance.
  static std::chrono::microseconds AnswerTimeout(std::uint8_t command, std::size_t requestBytes,
                                                 std::size_t answerBytes, std::uint32_t rate);

 private:
  // Sends a request and waits for its answer, with up to `tries` tries. `answerPayload` is the
  // size of the answer's payload that is expected (for the timeout). On success the answer has
  // the request's command and sequence number and at least the status and the flags, and the
  // flags are taken over; the status is not looked at.
  bool Transact(std::uint8_t command, std::span<const std::uint8_t> payload, std::size_t answerPayload,
                protocol::Frame& answer, int tries = kTries);
  // A transaction whose answer must have the status "done"; else fails with the status's text.
  bool Command(std::uint8_t command, std::span<const std::uint8_t> payload, std::size_t answerPayload,
               protocol::Frame& answer);
  bool StatusFailure(std::uint8_t command, std::uint8_t status);
  bool Gone();
  bool Transfer(const std::uint8_t* code, std::size_t size);
  // Asks the controller just connected for the compact form; false only when the port is gone.
  bool Negotiate();
  // The areas of `mask` as one image (protocol::AreaReferences), in the first form or as changes.
  bool WriteWhole(std::uint8_t mask, const std::vector<std::uint16_t>& image);
  bool ReadWhole(std::uint8_t mask, std::vector<std::uint16_t>& image);
  bool WriteChanges(std::uint8_t mask, const std::vector<std::uint16_t>& image);
  bool ReadChanges(std::uint8_t mask, std::vector<std::uint16_t>& image);
  void ClosePort();

  std::wstring Text(const wchar_t* format) const;
  // "COM3 (/dev/ttyUSB0)", or the device alone when it is the port's name.
  std::wstring PortText() const;
  // " " and the origin sentence, or nothing.
  std::wstring OriginText() const;

  std::wstring name_;
  std::wstring origin_;
  std::uint32_t rate_;
  std::filesystem::path device_;
  std::unique_ptr<SerialPort> serial_;
  bool open_ = false;
  bool gone_ = false;
  std::uint8_t sequence_ = 0;
  std::uint16_t flags_ = 0;
  std::size_t timers_ = 0;
  std::size_t codeSize_ = 0;
  std::size_t chunk_ = 0;
  bool offerChanges_ = true;
  bool changes_ = false;
  // The images of the last compact exchanges, as the controller holds them too; forgotten after
  // any exchange that failed, since the controller may or may not have taken it.
  protocol::AreaReferences references_;
};

}  // namespace quillon
