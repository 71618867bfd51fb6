/*
 * Runs a controller inside the host process on a VirtualMachine. Connect builds code memory of
 * record.code_size bytes from the program held by store_, or from a lone return when nothing is
 * stored. Program saves a new image to the store, then loads and resets the machine. Reset, Scan
 * and Exchange act directly on that machine. Program takes its memory size from the code that
 * Connect loaded, and Exchange moves timer values for the timer count Connect took from the
 * record.
 */
#include "Emulator.h"

#include <algorithm>
#include <vector>

#include "WideText.h"

namespace quillon {

namespace {

constexpr std::size_t kImageWords = 16;   // inputs and outputs: 256 bits
constexpr std::size_t kMarkerWords = 64;  // markers: 1024 bits

// Copies `words` whole words of one area, into the machine when `write` is set and out of it
// otherwise. A null image skips the area, so a caller may pass only the images it holds.
void ExchangeBits(VirtualMachine& machine, BitArea area, std::uint16_t* image, std::size_t words, bool write) {
  if (image == nullptr) return;
  for (std::size_t word = 0; word < words; ++word) {
    if (write) {
      machine.SetWord(area, word, image[word]);
    } else {
      image[word] = machine.Word(area, word);
    }
  }
}

}  // namespace

bool Emulator::Connect(plc_record& record) {
  if (record.code_size == 0) return Fail(L"Не задан размер памяти программ эмулятора (0 байт).");

  std::vector<std::uint8_t> stored;
  std::wstring error;
  if (!store_.Load(stored, error)) return Fail(error);

  std::vector<std::uint8_t> memory(record.code_size, 0);
  if (stored.empty()) {
    // With nothing stored, the memory begins with VirtualMachine::kRet and the rest stays zero.
    memory[0] = VirtualMachine::kRet;
  } else {
    // Zero bytes at the end of a stored program are the filling of its memory (nop); whatever
    // comes before them must fit, or the program would run cut.
    std::size_t length = stored.size();
    while (length > 0 && stored[length - 1] == 0) --length;
    if (length > memory.size()) {
      return Fail(Format(L"Программа эмулятора (%u байт) больше памяти программ (%u байт).",
                         static_cast<unsigned>(length), static_cast<unsigned>(memory.size())));
    }
    // Copies at most memory.size() bytes, dropping only zero filling. For example, a 300-byte
    // stored program whose last 100 bytes are zero has length 200, which fits a 256-byte memory,
    // so its first 256 bytes are loaded.
    std::copy_n(stored.begin(), std::min(stored.size(), memory.size()), memory.begin());
  }

  // A fresh machine, so no state from an earlier session carries into this one.
  machine_ = VirtualMachine();
  machine_.LoadCode(std::move(memory));
  timers_ = record.timers;
  std::copy(kFirmwareDate.begin(), kFirmwareDate.end(), record.date);
  return true;
}

bool Emulator::Close(plc_record&) { return true; }

void Emulator::Release(plc_record&) {}

bool Emulator::Program(plc_record& record) {
  if (record.code == nullptr) return Fail(L"Не задан адрес образа программы.");
  const std::size_t size = record.code_size;
  const std::size_t memory = machine_.Code().size();
  if (size == 0) return Fail(L"Не задан размер образа программы (0 байт).");
  if (size > memory) {
    return Fail(Format(L"Образ программы (%u байт) больше памяти программ контроллера (%u байт).",
                       static_cast<unsigned>(size), static_cast<unsigned>(memory)));
  }
  // The image is saved as given, before padding. A failed save returns before the machine is
  // touched, so the running program stays.
  std::vector<std::uint8_t> image(record.code, record.code + size);
  std::wstring error;
  if (!store_.Save(image, error)) return Fail(error);

  // Zero filling up to the size of the memory fixed at Connect.
  image.resize(memory, 0);
  machine_.LoadCode(std::move(image));
  machine_.Reset();
  return true;
}

bool Emulator::Reset(plc_record&) {
  machine_.Reset();
  return true;
}

bool Emulator::Scan(plc_record&) {
  machine_.Scan();
  return true;
}

bool Emulator::Exchange(plc_record& record, unsigned mask, bool write) {
  if ((mask & PLC_AREA_INPUTS) != 0) ExchangeBits(machine_, BitArea::kInput, record.input_image, kImageWords, write);
  if ((mask & PLC_AREA_OUTPUTS) != 0) {
    ExchangeBits(machine_, BitArea::kOutput, record.output_image, kImageWords, write);
  }
  if ((mask & PLC_AREA_MARKERS) != 0) {
    ExchangeBits(machine_, BitArea::kMarker, record.marker_image, kMarkerWords, write);
  }
  // Timers move only when the record has a value array, and only timers_ of them, the count taken
  // at Connect.
  if ((mask & PLC_AREA_TIMERS) != 0 && record.timer_values != nullptr) {
    for (std::size_t timer = 0; timer < timers_; ++timer) {
      if (write) {
        machine_.SetTimerValue(timer, record.timer_values[timer]);
      } else {
        record.timer_values[timer] = machine_.TimerValue(timer);
      }
    }
  }
  return true;
}

}  // namespace quillon
