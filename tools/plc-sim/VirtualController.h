#pragma once
// The controller side of the serial protocol: a controller made of the controller core that
// answers requests (docs/protocol.md). It knows nothing of ports: plc-sim feeds it the frames
// that arrive and sends back what it answers; tests drive it directly.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ControllerCore.h"
#include "ControllerDefaults.h"
#include "Protocol.h"

namespace quillon {

struct ControllerSettings {
  std::array<std::uint8_t, 3> date{20, 11, 25};  // day, month, year: 20.11.25
  std::uint8_t inputs = kDefaultInputs;
  std::uint8_t outputs = kDefaultOutputs;
  std::uint8_t timers = kDefaultTimers;
  std::uint16_t codeSize = kDefaultCodeSize;
  std::uint16_t chunk = protocol::kLargestChunk;  // the largest program chunk it takes
  // Speaks the compact form of the exchange (kForms, kWriteChanges, kReadChanges); without it the
  // controller answers them as unknown commands, as a controller of the first form does.
  bool changes = true;
};

class VirtualController {
 public:
  // Keeps a program that has arrived whole, before it becomes the running one; false when it
  // could not be kept (the old program then stays).
  using Keeper = std::function<bool(std::span<const std::uint8_t>)>;

  // `program` is the program memory as kept (it must fit: see ControllerCore::Fits). The
  // controller starts running it, as a controller does when it is switched on.
  VirtualController(ControllerSettings settings, std::vector<std::uint8_t> program, Keeper keep);

  // Acts on one frame and returns the bytes of its answer; nothing for a frame that is itself an
  // answer. A request that repeats the one before it (same command and sequence number) is not
  // carried out again: it gets the same answer once more.
  std::vector<std::uint8_t> Handle(const protocol::Frame& request);

  // While running on its own (after a close, or since switched on): one cycle of the program.
  void RunCycle();

  bool Running() const { return running_; }
  // The run switch of a front end other than the serial line (plc-sim's Modbus server): starts
  // or stops the program's own cycle and leaves a session as it is.
  void SetRunning(bool running) { running_ = running; }
  bool InSession() const { return session_; }

  // The controller as such a front end sees it: inputs, outputs and timers only as many as it
  // reports (the others read as 0 and writes to them are dropped); every marker.
  bool ReadBit(BitArea area, std::size_t n) const;
  void WriteBit(BitArea area, std::size_t n, bool value);
  std::uint16_t TimerValue(std::size_t n) const;
  std::uint16_t ErrorFlags() const { return core_.Machine().ErrorFlags(); }
  bool Transferring() const { return transferring_; }
  std::span<const std::uint8_t> Program() const { return program_; }

 private:
  using Bytes = std::vector<std::uint8_t>;
  // A row of the command table (VirtualController.cpp): what a request needs before its handler
  // is asked, and the handler, which gets the request's payload.
  struct CommandRow;
  static const CommandRow* FindCommand(std::uint8_t command);

  Bytes Execute(const protocol::Frame& request);
  Bytes Head(std::uint8_t status) const;

  Bytes Connect(const Bytes& data);
  Bytes Close(const Bytes& data);
  Bytes Release(const Bytes& data);
  Bytes EndSession(const Bytes& data, bool run);
  Bytes ProgramBegin(const Bytes& data);
  Bytes ProgramData(const Bytes& data);
  Bytes ProgramCommit(const Bytes& data);
  Bytes Reset(const Bytes& data);
  Bytes Scan(const Bytes& data);
  Bytes WriteAreas(const Bytes& data);
  Bytes ReadAreas(const Bytes& data);
  Bytes Forms(const Bytes& data);
  Bytes WriteChanges(const Bytes& data);
  Bytes ReadChanges(const Bytes& data);

  bool Exists(BitArea area, std::size_t n) const;

  ControllerSettings settings_;
  Keeper keep_;
  ControllerCore core_;
  std::vector<std::uint8_t> program_;  // as last kept
  bool running_ = true;
  bool session_ = false;

  // The images of the last compact exchanges of the session.
  protocol::AreaReferences references_;

  bool transferring_ = false;
  std::vector<std::uint8_t> staged_;
  std::size_t received_ = 0;
  std::uint32_t checksum_ = 0;

  bool answered_ = false;
  std::uint8_t lastCommand_ = 0;
  std::uint8_t lastSequence_ = 0;
  std::vector<std::uint8_t> lastAnswer_;
};

}  // namespace quillon
