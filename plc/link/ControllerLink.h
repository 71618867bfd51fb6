#pragma once
// A connection to one target: the emulator, or a controller on a serial port. The library's C
// interface keeps one link per connected record and forwards every operation to it.
#include <cstdint>
#include <memory>
#include <string>

#include "plc.h"

namespace quillon {

class ControllerLink {
 public:
  virtual ~ControllerLink() = default;

  // Reaches the target and stops its program; fills the record's date, counts and code size.
  virtual bool Connect(plc_record& record) = 0;
  // Ends the connection and lets the target run its program. The link is destroyed afterwards;
  // when this fails, Release is called before that.
  virtual bool Close(plc_record& record) = 0;
  // Ends the connection without starting the program and frees the port. Cannot fail.
  virtual void Release(plc_record& record) = 0;
  // Makes record.code (record.code_size bytes) the target's program.
  virtual bool Program(plc_record& record) = 0;
  virtual bool Reset(plc_record& record) = 0;
  virtual bool Scan(plc_record& record) = 0;
  // `mask`: PLC_AREA_* bits; `write`: the images into the target, else the target into them.
  virtual bool Exchange(plc_record& record, unsigned mask, bool write) = 0;
  // The VM's error flags as last known; the library copies them into the record after every
  // operation.
  virtual std::uint16_t ErrorFlags() const = 0;

  // The text of the last failed operation.
  const std::wstring& ErrorText() const { return error_; }

 protected:
  // Keeps the text of a failure; returns false for `return Fail(...)`.
  bool Fail(std::wstring text) {
    error_ = std::move(text);
    return false;
  }

 private:
  std::wstring error_;
};

// The link that a connect request selects: port 0 with rate 0 is the emulator, a positive port
// a controller on that COM port, or on the device that a number of DevicePort stands for. Returns null with `error` set when the request names no target
// that can be reached.
std::unique_ptr<ControllerLink> CreateLink(std::int32_t port, std::int32_t rate, std::wstring& error);

}  // namespace quillon
