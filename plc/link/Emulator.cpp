/*
 * Implements the emulator link on a ControllerCore. Connect loads the stored program and powers
 * the core on with it, Program stores a new image and then installs it, and Reset, Scan and
 * Exchange act on the core directly. Connect runs first: it sets the core's code memory size that
 * Program checks against and the timer count that Exchange uses. Close and Release hold nothing to
 * free, so they do nothing.
 */
#include "Emulator.h"

#include <algorithm>
#include <vector>

#include "WideText.h"

namespace quillon {

namespace {

// Moves one image block between the record and the core, when the record has it.
void ExchangeArea(ControllerCore& core, BitArea area, std::uint16_t* image, bool write) {
  // A null image leaves that area untouched in both directions.
  if (image == nullptr) return;
  if (write) {
    core.WriteArea(area, image);
  } else {
    core.ReadArea(area, image);
  }
}

}  // namespace

bool Emulator::Connect(plc_record& record) {
  // Rejected before the store is read.
  if (record.code_size == 0) return Fail(L"Не задан размер памяти программ эмулятора (0 байт).");

  std::vector<std::uint8_t> stored;
  std::wstring error;
  if (!store_.Load(stored, error)) return Fail(error);

  // The stored program must fit this connection's memory size, which may differ from the size at
  // the time it was saved.
  if (!ControllerCore::Fits(stored, record.code_size)) {
    return Fail(Format(L"Программа эмулятора (%u байт) больше памяти программ (%u байт).",
                       static_cast<unsigned>(ControllerCore::ProgramLength(stored)),
                       static_cast<unsigned>(record.code_size)));
  }
  core_.PowerOn(stored, record.code_size);
  // The timer count is fixed at connect time; later changes to record.timers do not affect
  // Exchange.
  timers_ = record.timers;
  std::copy(kFirmwareDate.begin(), kFirmwareDate.end(), record.date);
  return true;
}

bool Emulator::Close(plc_record&) { return true; }

void Emulator::Release(plc_record&) {}

bool Emulator::Program(plc_record& record) {
  if (record.code == nullptr) return Fail(L"Не задан адрес образа программы.");
  const std::size_t size = record.code_size;
  const std::size_t memory = core_.CodeSize();
  if (size == 0) return Fail(L"Не задан размер образа программы (0 байт).");
  if (size > memory) {
    return Fail(Format(L"Образ программы (%u байт) больше памяти программ контроллера (%u байт).",
                       static_cast<unsigned>(size), static_cast<unsigned>(memory)));
  }
  const std::span<const std::uint8_t> image(record.code, size);
  std::wstring error;
  // Saving comes before installing, so a failed save leaves the core running the former program
  // and the core agrees with the file.
  if (!store_.Save(image, error)) return Fail(error);
  core_.Install(image);
  return true;
}

bool Emulator::Reset(plc_record&) {
  core_.Machine().Reset();
  return true;
}

bool Emulator::Scan(plc_record&) {
  core_.Machine().Scan();
  return true;
}

bool Emulator::Exchange(plc_record& record, unsigned mask, bool write) {
  if ((mask & PLC_AREA_INPUTS) != 0) ExchangeArea(core_, BitArea::kInput, record.input_image, write);
  if ((mask & PLC_AREA_OUTPUTS) != 0) ExchangeArea(core_, BitArea::kOutput, record.output_image, write);
  if ((mask & PLC_AREA_MARKERS) != 0) ExchangeArea(core_, BitArea::kMarker, record.marker_image, write);
  // Timers are exchanged only when the record supplies a value buffer.
  if ((mask & PLC_AREA_TIMERS) != 0 && record.timer_values != nullptr) {
    if (write) {
      core_.WriteTimers(record.timer_values, timers_);
    } else {
      core_.ReadTimers(record.timer_values, timers_);
    }
  }
  // Bits outside the four known areas are ignored, and no part of the exchange reports failure.
  return true;
}

}  // namespace quillon
