#pragma once
// The emulator: a controller made of the controller core, whose program memory lives in a
// ProgramStore. It runs the program only when asked for a scan.
#include <array>
#include <cstddef>
#include <cstdint>

#include "ControllerCore.h"
#include "ControllerLink.h"
#include "ProgramStore.h"

namespace quillon {

class Emulator final : public ControllerLink {
 public:
  // The firmware date that the emulator reports: day, month, year (01.09.25).
  static constexpr std::array<std::uint8_t, 3> kFirmwareDate{1, 9, 25};

  explicit Emulator(ProgramStore store) : store_(std::move(store)) {}

  bool Connect(plc_record& record) override;
  bool Close(plc_record& record) override;
  void Release(plc_record& record) override;
  bool Program(plc_record& record) override;
  bool Reset(plc_record& record) override;
  bool Scan(plc_record& record) override;
  bool Exchange(plc_record& record, unsigned mask, bool write) override;
  std::uint16_t ErrorFlags() const override { return core_.Machine().ErrorFlags(); }

 private:
  ProgramStore store_;
  ControllerCore core_;
  std::size_t timers_ = 0;  // timer words exchanged: the timer count of the connection
};

}  // namespace quillon
