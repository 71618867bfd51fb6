#include "SerialLink.h"

#include <algorithm>
#include <vector>

#include "OpenFailure.h"
#include "WideText.h"

namespace quillon {

namespace p = protocol;

SerialLink::SerialLink(std::wstring name, std::wstring origin, std::uint32_t rate, std::filesystem::path device,
                       std::unique_ptr<SerialPort> serial)
    : name_(std::move(name)),
      origin_(std::move(origin)),
      rate_(rate),
      device_(std::move(device)),
      serial_(std::move(serial)) {}

SerialLink::SerialLink(int port, std::uint32_t rate, std::filesystem::path device, std::unique_ptr<SerialPort> serial)
    : SerialLink(Format(L"COM%d", port), std::wstring(), rate, std::move(device), std::move(serial)) {}

SerialLink::~SerialLink() { ClosePort(); }

void SerialLink::ClosePort() {
  if (open_) serial_->Close();
  open_ = false;
}

std::wstring SerialLink::Text(const wchar_t* format) const { return Format(format, name_.c_str()); }

std::wstring SerialLink::PortText() const {
  const std::wstring device = PathText(device_);
  return device == name_ ? device : name_ + L" (" + device + L")";
}

std::wstring SerialLink::OriginText() const { return origin_.empty() ? origin_ : L" " + origin_; }

std::chrono::microseconds SerialLink::AnswerTimeout(std::uint8_t command, std::size_t requestBytes,
                                                    std::size_t answerBytes, std::uint32_t rate) {
  // 8N1: a start bit, 8 data bits and a stop bit for every byte.
  const auto bits = static_cast<long long>(requestBytes + answerBytes) * 10;
  const std::chrono::microseconds wire(bits * 1000000 / std::max<std::uint32_t>(rate, 1));
  const std::chrono::microseconds allowance = command == p::kProgramCommit ? kCommitAllowance : kDeviceAllowance;
  return 2 * wire + allowance;
}

bool SerialLink::Gone() {
  gone_ = true;
  ClosePort();
  return Fail(Text(L"Связь с контроллером на %ls прервана: устройство отключено."));
}

bool SerialLink::Transact(std::uint8_t command, std::span<const std::uint8_t> payload, std::size_t answerPayload,
                          p::Frame& answer, int tries) {
  if (gone_) return Fail(Text(L"Связь с контроллером на %ls прервана: устройство отключено."));
  const std::uint8_t sequence = ++sequence_;
  const std::vector<std::uint8_t> request = p::EncodeFrame(command, sequence, payload);
  const auto timeout = AnswerTimeout(command, request.size(), answerPayload + p::kFrameOverhead, rate_);
  bool damaged = false;
  for (int attempt = 0; attempt < tries; ++attempt) {
    // What is still waiting belongs to an earlier try: the repeated request gets its own answer.
    serial_->DiscardInput();
    const SerialPort::Clock::time_point deadline = SerialPort::Clock::now() + timeout;
    const SerialPort::IoResult written = serial_->Write(request, deadline);
    if (written == SerialPort::IoResult::kGone) return Gone();
    if (written == SerialPort::IoResult::kTimedOut) continue;

    p::FrameReader reader;
    std::vector<std::uint8_t> bytes;
    for (;;) {
      bytes.clear();
      const SerialPort::IoResult read = serial_->Read(bytes, deadline);
      if (read == SerialPort::IoResult::kGone) return Gone();
      if (read == SerialPort::IoResult::kTimedOut) break;
      reader.Feed(bytes);
      p::Frame frame;
      while (reader.Next(frame)) {
        // A late answer to an earlier request or try carries another sequence number.
        if (frame.sequence != sequence) continue;
        if (frame.command != (command | p::kAnswerBit) || frame.payload.size() < p::kAnswerHead) {
          return Fail(command == p::kConnect ? Text(L"Устройство на %ls не опознано как контроллер.")
                                             : Text(L"Контроллер на %ls ответил не по протоколу."));
        }
        flags_ = p::GetU16(frame.payload, 1);
        answer = std::move(frame);
        return true;
      }
    }
    if (reader.Skipped() > 0 || reader.Pending()) damaged = true;
  }
  return Fail(damaged ? Text(L"Ответы контроллера на %ls искажены: проверьте скорость.")
                      : Text(L"Контроллер на %ls не отвечает."));
}

bool SerialLink::StatusFailure(std::uint8_t command, std::uint8_t status) {
  switch (status) {
    case p::kNoSession:
      return Fail(Text(L"Контроллер на %ls был перезапущен: подключитесь заново."));
    case p::kProgramTooLarge:
      return Fail(L"Программа больше памяти контроллера, осталась прежняя.");
    case p::kTransferOutOfOrder:
      return Fail(L"Контроллер сбился при приеме программы, осталась прежняя.");
    case p::kTransferIncomplete:
      return Fail(L"Программа передана не полностью, осталась прежняя.");
    case p::kChecksumMismatch:
      return Fail(L"Программа повреждена при передаче, осталась прежняя.");
    case p::kStoreFailed:
      return Fail(L"Контроллер не смог сохранить программу, осталась прежняя.");
    default:
      return Fail(Format(L"Контроллер на %ls отклонил команду %02X (код %u).", name_.c_str(),
                         static_cast<unsigned>(command), static_cast<unsigned>(status)));
  }
}

bool SerialLink::Command(std::uint8_t command, std::span<const std::uint8_t> payload, std::size_t answerPayload,
                         p::Frame& answer) {
  if (!Transact(command, payload, answerPayload, answer)) return false;
  if (answer.payload[0] != p::kDone) return StatusFailure(command, answer.payload[0]);
  return true;
}

bool SerialLink::Connect(plc_record& record) {
  // Each text names the port with the device that was tried, the system's reason, and where
  // the port's device is chosen: a COM port that leads to the wrong device is the usual cause.
  // A busy port leads to a device that is there, and its text says who may hold it instead.
  const SerialPort::OpenResult opened = serial_->Open(device_, rate_);
  const int error = serial_->SystemError();
  switch (opened) {
    case SerialPort::OpenResult::kOpened:
      break;
    case SerialPort::OpenResult::kMissing:
      return Fail(Format(L"Порт %ls не найден: %ls.%ls", PortText().c_str(), SystemErrorText(error).c_str(),
                         OriginText().c_str()));
    case SerialPort::OpenResult::kNoPermission:
      return Fail(Format(L"Нет прав на доступ к порту %ls: %ls.%ls", PortText().c_str(),
                         OpenFailureReason(device_, error).c_str(), OriginText().c_str()));
    case SerialPort::OpenResult::kBusy:
      // A load asks the debugger to let go of the port first; the port may still be held by a
      // debugger that did not answer, or by a program of another kind.
      return Fail(Format(L"Порт %ls занят: его может держать отладчик или другая программа.", PortText().c_str()));
    case SerialPort::OpenResult::kNotSerial:
      return Fail(Format(L"%ls не является последовательным портом: %ls.%ls", PortText().c_str(),
                         SystemErrorText(error).c_str(), OriginText().c_str()));
    case SerialPort::OpenResult::kRateUnsupported:
      return Fail(Format(L"Порт %ls не поддерживает скорость %u бод.%ls", PortText().c_str(),
                         static_cast<unsigned>(rate_), OriginText().c_str()));
    case SerialPort::OpenResult::kFailed:
      return Fail(Format(L"Не удается открыть порт %ls: %ls (ошибка %d).%ls", PortText().c_str(),
                         OpenFailureReason(device_, error).c_str(), error, OriginText().c_str()));
  }
  open_ = true;
  gone_ = false;

  std::vector<std::uint8_t> hello(std::begin(p::kMagic), std::end(p::kMagic));
  hello.push_back(p::kVersion);
  p::Frame answer;
  if (!Transact(p::kConnect, hello, p::kConnectAnswerBytes, answer)) {
    ClosePort();
    return false;
  }
  // The identity and the version come first, so that a device of another version is named as
  // such whatever the rest of its answer looks like (the layout: protocol::ConnectAnswer).
  p::ConnectAnswer device;
  const p::ConnectReading reading = p::DecodeConnectAnswer(answer.payload, device);
  if (reading == p::ConnectReading::kForeign) {
    ClosePort();
    return Fail(Text(L"Устройство на %ls не опознано как контроллер."));
  }
  if (device.status == p::kVersionRefused || device.version != p::kVersion) {
    ClosePort();
    return Fail(Format(L"Неизвестная версия протокола контроллера на %ls: %u (нужна %u).", name_.c_str(),
                       static_cast<unsigned>(device.version), static_cast<unsigned>(p::kVersion)));
  }
  if (reading != p::ConnectReading::kWhole) {
    ClosePort();
    return Fail(Text(L"Устройство на %ls не опознано как контроллер."));
  }
  if (device.status != p::kDone) {
    StatusFailure(p::kConnect, device.status);
    ClosePort();
    return false;
  }
  const std::size_t chunk = device.chunk;
  if (chunk == 0) {
    ClosePort();
    return Fail(Text(L"Контроллер на %ls ответил не по протоколу."));
  }
  std::copy(std::begin(device.date), std::end(device.date), record.date);
  record.inputs = device.inputs;
  record.outputs = device.outputs;
  record.timers = device.timers;
  record.code_size = device.codeSize;
  timers_ = record.timers;
  codeSize_ = record.code_size;
  chunk_ = std::min(chunk, p::kLargestChunk);
  references_.Reset(timers_);
  changes_ = false;
  if (offerChanges_ && !Negotiate()) return false;
  return true;
}

bool SerialLink::Negotiate() {
  // A controller of the first form answers "unknown command" at once; one that does not answer
  // unknown commands at all costs one short try. Either way the session goes on in the first
  // form, and so it does after any answer but the agreement.
  const std::uint8_t offer[] = {p::kFormChanges};
  p::Frame answer;
  if (!Transact(p::kForms, offer, p::kAnswerHead + p::kFormsBytes, answer, 1)) return !gone_;
  const std::vector<std::uint8_t>& data = answer.payload;
  changes_ = data[0] == p::kDone && data.size() == p::kAnswerHead + p::kFormsBytes &&
             (data[p::kAnswerHead] & p::kFormChanges) != 0;
  return true;
}

bool SerialLink::Close(plc_record&) {
  p::Frame answer;
  if (!Command(p::kClose, {}, p::kAnswerHead, answer)) return false;
  ClosePort();
  return true;
}

void SerialLink::Release(plc_record&) {
  if (open_ && !gone_) {
    // The device ends its session; it stays stopped. One try: the port is freed in any case.
    p::Frame answer;
    Transact(p::kRelease, {}, p::kAnswerHead, answer, 1);
  }
  ClosePort();
}

bool SerialLink::Program(plc_record& record) {
  if (record.code == nullptr) return Fail(L"Не задан адрес образа программы.");
  const std::size_t size = record.code_size;
  if (size == 0) return Fail(L"Не задан размер образа программы (0 байт).");
  if (size > codeSize_) {
    return Fail(Format(L"Образ программы (%u байт) больше памяти программ контроллера (%u байт).",
                       static_cast<unsigned>(size), static_cast<unsigned>(codeSize_)));
  }
  // The zero bytes at the end of the image are the filling of the code memory, which the device
  // writes itself when it takes a shorter image: only the program travels (at least one byte,
  // since a transfer is never empty).
  std::size_t used = size;
  while (used > 1 && record.code[used - 1] == 0) --used;
  return Transfer(record.code, used);
}

bool SerialLink::Transfer(const std::uint8_t* code, std::size_t size) {
  const std::span<const std::uint8_t> image(code, size);
  std::vector<std::uint8_t> begin;
  p::PutU16(begin, static_cast<std::uint16_t>(size));
  p::PutU32(begin, p::Crc32(image));
  p::Frame answer;
  if (!Command(p::kProgramBegin, begin, p::kAnswerHead, answer)) return false;

  std::vector<std::uint8_t> chunk;
  for (std::size_t offset = 0; offset < size; offset += chunk_) {
    const std::size_t length = std::min(chunk_, size - offset);
    chunk.clear();
    p::PutU16(chunk, static_cast<std::uint16_t>(offset));
    chunk.insert(chunk.end(), image.begin() + static_cast<std::ptrdiff_t>(offset),
                 image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    if (!Command(p::kProgramData, chunk, p::kAnswerHead, answer)) return false;
  }
  return Command(p::kProgramCommit, {}, p::kAnswerHead, answer);
}

bool SerialLink::Reset(plc_record&) {
  p::Frame answer;
  return Command(p::kReset, {}, p::kAnswerHead, answer);
}

bool SerialLink::Scan(plc_record&) {
  p::Frame answer;
  return Command(p::kScan, {}, p::kAnswerHead, answer);
}

bool SerialLink::Exchange(plc_record& record, unsigned mask, bool write) {
  // Only the areas of the mask whose image the caller has placed in the record travel.
  struct Area {
    std::uint8_t bit;
    std::uint16_t* image;
    std::size_t words;
  };
  const Area areas[] = {
      {p::kAreaInputs, record.input_image, p::kImageWords},
      {p::kAreaOutputs, record.output_image, p::kImageWords},
      {p::kAreaMarkers, record.marker_image, p::kMarkerWords},
      {p::kAreaTimers, record.timer_values, timers_},
  };
  std::uint8_t wire = 0;
  for (const Area& area : areas) {
    if ((mask & area.bit) != 0 && area.image != nullptr && area.words > 0) wire |= area.bit;
  }
  if (wire == 0) return true;

  std::vector<std::uint16_t> image;
  if (write) {
    for (const Area& area : areas) {
      if ((wire & area.bit) != 0) image.insert(image.end(), area.image, area.image + area.words);
    }
    return changes_ ? WriteChanges(wire, image) : WriteWhole(wire, image);
  }
  if (!(changes_ ? ReadChanges(wire, image) : ReadWhole(wire, image))) return false;
  const std::uint16_t* from = image.data();
  for (const Area& area : areas) {
    if ((wire & area.bit) == 0) continue;
    std::copy_n(from, area.words, area.image);
    from += area.words;
  }
  return true;
}

bool SerialLink::WriteWhole(std::uint8_t mask, const std::vector<std::uint16_t>& image) {
  std::vector<std::uint8_t> request{mask};
  for (std::uint16_t word : image) p::PutU16(request, word);
  p::Frame answer;
  return Command(p::kWriteAreas, request, p::kAnswerHead, answer);
}

bool SerialLink::ReadWhole(std::uint8_t mask, std::vector<std::uint16_t>& image) {
  const std::size_t bytes = p::AreaBytes(mask, timers_);
  const std::uint8_t request[] = {mask};
  p::Frame answer;
  if (!Command(p::kReadAreas, request, p::kAnswerHead + 1 + bytes, answer)) return false;
  const std::vector<std::uint8_t>& data = answer.payload;
  if (data.size() != p::kAnswerHead + 1 + bytes || data[p::kAnswerHead] != mask) {
    return Fail(Text(L"Контроллер на %ls ответил не по протоколу."));
  }
  image.resize(bytes / 2);
  for (std::size_t word = 0; word < image.size(); ++word) image[word] = p::GetU16(data, p::kAnswerHead + 1 + 2 * word);
  return true;
}

bool SerialLink::WriteChanges(std::uint8_t mask, const std::vector<std::uint16_t>& image) {
  // The areas go as changes against the images the controller holds too; when it says that it
  // holds others (it was connected by someone else, or a write was lost), they go again whole.
  const std::uint16_t check = p::ImageCheck(image);
  for (const std::uint8_t against : {references_.Held(), std::uint8_t{0}}) {
    std::vector<std::uint8_t> request{mask};
    p::PutU16(request, check);
    references_.Encode(mask, against, image, request);
    p::Frame answer;
    if (!Transact(p::kWriteChanges, request, p::kAnswerHead, answer)) {
      references_.Forget();
      return false;
    }
    const std::uint8_t status = answer.payload[0];
    if (status == p::kDone) {
      references_.Take(mask, image);
      return true;
    }
    references_.Forget();
    if (status != p::kUnknownReference || against == 0) return StatusFailure(p::kWriteChanges, status);
  }
  return false;
}

bool SerialLink::ReadChanges(std::uint8_t mask, std::vector<std::uint16_t>& image) {
  const std::size_t largest = p::kAnswerHead + 1 + p::kImageCheckBytes + p::AreaReferences::LargestBlocks(mask, timers_);
  // An image built on a reference that is not the controller's fails its check: then the areas
  // are asked for again, whole.
  for (int round = 0; round < 2; ++round) {
    const std::uint8_t request[] = {mask, static_cast<std::uint8_t>(round == 0 ? references_.Held() & mask : 0)};
    p::Frame answer;
    if (!Command(p::kReadChanges, request, largest, answer)) {
      references_.Forget();
      return false;
    }
    const std::span<const std::uint8_t> data(answer.payload);
    constexpr std::size_t kBlocksAt = p::kAnswerHead + 1 + p::kImageCheckBytes;
    const p::AreaReferences::Decoding decoding = data.size() < kBlocksAt || data[p::kAnswerHead] != mask
                                                     ? p::AreaReferences::Decoding::kMalformed
                                                     : references_.Decode(mask, data.subspan(kBlocksAt), image);
    if (decoding == p::AreaReferences::Decoding::kMalformed) {
      references_.Forget();
      return Fail(Text(L"Контроллер на %ls ответил не по протоколу."));
    }
    if (decoding == p::AreaReferences::Decoding::kDone && p::ImageCheck(image) == p::GetU16(data, p::kAnswerHead + 1)) {
      references_.Take(mask, image);
      return true;
    }
    references_.Forget();
  }
  return Fail(Text(L"Контроллер на %ls ответил не по протоколу."));
}

}  // namespace quillon
