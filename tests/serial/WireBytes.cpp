#include "WireBytes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ControllerImage.h"
#include "LoopbackPort.h"
#include "SerialLink.h"
#include "VirtualController.h"
#include "VirtualMachine.h"

namespace quillon::test {

namespace {

// push 1, pop tx0, push 1000, tmr 0 (timer 0 counts the cycles); push x0, pop y1; ret.
const std::vector<std::uint8_t> kCounter{0x8C, 0x00, 0x01, 0xD8, 0x00, 0x8C, 0x03, 0xE8,
                                         0xD9, 0x00, 0x80, 0x00, 0xD0, 0x01, 0x77};

// A controller as the loader sees it (120 inputs, 120 outputs, 32 timers, 8192 bytes of code),
// running the counter, and the library's link to it with a caller's images.
struct Session {
  VirtualController controller{ControllerSettings{}, kCounter, nullptr};
  LoopbackPort* port = nullptr;
  std::unique_ptr<SerialLink> link;
  plc_record record{};
  ControllerImage images{32};
  // Called after the controller has answered a scan: what the program changes, beyond the counter.
  std::function<void()> afterScan;

  Session() {
    auto owned = std::make_unique<LoopbackPort>([this](const protocol::Frame& request) {
      std::vector<std::uint8_t> answer = controller.Handle(request);
      if (request.command == protocol::kScan && afterScan) afterScan();
      return answer;
    });
    port = owned.get();
    link = std::make_unique<SerialLink>(1, 250000, "/dev/measured", std::move(owned));
    if (!link->Connect(record)) throw std::runtime_error("cannot connect to the measured controller");
    images.Attach(record);
  }

  std::size_t Wire() const { return port->BytesWritten() + port->BytesRead(); }
  bool Cycle() {
    return link->Exchange(record, PLC_AREA_ALL, true) && link->Scan(record) &&
           link->Exchange(record, PLC_AREA_ALL, false);
  }
};

// Every word of the controller's image changed, as a program that changes everything would: a
// write of all four areas that the line does not carry.
void ChangeEveryWord(Session& session) {
  std::vector<std::uint8_t> payload{protocol::kAreasKnown};
  const auto put = [&](const std::uint16_t* words, std::size_t count) {
    for (std::size_t word = 0; word < count; ++word) protocol::PutU16(payload, static_cast<std::uint16_t>(~words[word]));
  };
  put(session.images.inputs.data(), session.images.inputs.size());
  put(session.images.outputs.data(), session.images.outputs.size());
  put(session.images.markers.data(), session.images.markers.size());
  put(session.images.timers.data(), session.images.timers.size());
  session.controller.Handle(protocol::Frame{protocol::kWriteAreas, 0xEE, payload});
}

void ChangeEveryCallerWord(ControllerImage& images) {
  for (auto& word : images.inputs) word = static_cast<std::uint16_t>(word + 0x0101);
  for (auto& word : images.outputs) word = static_cast<std::uint16_t>(word + 0x0101);
  for (auto& word : images.markers) word = static_cast<std::uint16_t>(word + 0x0101);
  for (auto& word : images.timers) word = static_cast<std::uint16_t>(word + 0x0101);
}

}  // namespace

std::string WireBytesTable() {
  // The loader's image of a code memory filled to its end, and of a small program: 41 bytes, then
  // the zero bytes that fill the memory.
  const std::vector<std::uint8_t> image(8192, VirtualMachine::kRet);
  std::vector<std::uint8_t> small(8192, 0);
  std::fill_n(small.begin(), 41, VirtualMachine::kRet);

  struct Row {
    const char* operation;
    std::size_t payload;
    // What happens before the counting starts, on a session just connected; then what is counted.
    std::function<bool(Session&)> prepare;
    std::function<bool(Session&)> run;
  };
  const std::size_t all = 2 * (16 + 16 + 64 + 32);
  const auto none = [](Session&) { return true; };
  const auto exchange = [](unsigned mask, bool write) {
    return [mask, write](Session& s) { return s.link->Exchange(s.record, mask, write); };
  };
  // Two cycles, so that the images and the controller have settled before the counted one.
  const auto settled = [](Session& s) { return s.Cycle() && s.Cycle(); };
  const auto program = [](const std::vector<std::uint8_t>& code) {
    return [&code](Session& s) {
      s.record.code = code.data();
      s.record.code_size = 8192;
      return s.link->Program(s.record);
    };
  };
  const Row rows[] = {
      {"write inputs (16 words)", 32, none, exchange(PLC_AREA_INPUTS, true)},
      {"read inputs", 32, none, exchange(PLC_AREA_INPUTS, false)},
      {"write outputs (16 words)", 32, none, exchange(PLC_AREA_OUTPUTS, true)},
      {"read outputs", 32, none, exchange(PLC_AREA_OUTPUTS, false)},
      {"write markers (64 words)", 128, none, exchange(PLC_AREA_MARKERS, true)},
      {"read markers", 128, none, exchange(PLC_AREA_MARKERS, false)},
      {"write timers (32 timers)", 64, none, exchange(PLC_AREA_TIMERS, true)},
      {"read timers", 64, none, exchange(PLC_AREA_TIMERS, false)},
      {"write all four areas", all, none, exchange(PLC_AREA_ALL, true)},
      {"read all four areas", all, none, exchange(PLC_AREA_ALL, false)},
      {"write all four areas again, nothing changed", all, exchange(PLC_AREA_ALL, false), exchange(PLC_AREA_ALL, true)},
      {"read all four areas again, nothing changed", all, exchange(PLC_AREA_ALL, false), exchange(PLC_AREA_ALL, false)},
      {"scan", 0, none, [](Session& s) { return s.link->Scan(s.record); }},
      {"debugger cycle: write all, scan, read all, the first one", 2 * all, none, [](Session& s) { return s.Cycle(); }},
      {"debugger cycle, few bits changing (x0 toggled, y1 and timer 0 follow)", 2 * all, settled,
       [](Session& s) {
         s.images.inputs[0] ^= 1;
         return s.Cycle();
       }},
      {"debugger cycle, every word changing both ways", 2 * all,
       [&](Session& s) {
         s.afterScan = [&s] { ChangeEveryWord(s); };
         return s.Cycle() && s.Cycle();
       },
       [](Session& s) {
         ChangeEveryCallerWord(s.images);
         return s.Cycle();
       }},
      {"debugger poll while stopped: read inputs, nothing changed", 32, settled, exchange(PLC_AREA_INPUTS, false)},
      {"program 8192 bytes (9 chunks of up to 1022)", 8192, none, program(image)},
      {"program a 41-byte program into 8192 bytes (one chunk)", 41, none, program(small)},
      {"load a 41-byte program: connect, program, close", 41, none,
       [&](Session& s) {
         s.record.code = small.data();
         s.record.code_size = 8192;
         return s.link->Connect(s.record) && s.link->Program(s.record) && s.link->Close(s.record);
       }},
  };

  std::string table =
      "| operation | payload bytes | bytes on the wire (both ways) | overhead | wire / payload | time at 250000 baud |\n"
      "|---|---:|---:|---:|---:|---:|\n";
  for (const Row& row : rows) {
    Session session;
    if (!row.prepare(session)) throw std::runtime_error(std::string("preparing failed: ") + row.operation);
    const std::size_t before = session.Wire();
    if (!row.run(session)) throw std::runtime_error(std::string("measured operation failed: ") + row.operation);
    const std::size_t wire = session.Wire() - before;
    char line[256];
    const double ms = static_cast<double>(wire) * 10.0 / 250.0;  // 10 bits a byte, 250 bits a millisecond
    if (row.payload == 0) {
      std::snprintf(line, sizeof line, "| %s | 0 | %zu | %zu | - | %.1f ms |\n", row.operation, wire, wire, ms);
    } else if (wire < row.payload) {
      std::snprintf(line, sizeof line, "| %s | %zu | %zu | - | %.2f | %.1f ms |\n", row.operation, row.payload, wire,
                    static_cast<double>(wire) / static_cast<double>(row.payload), ms);
    } else {
      std::snprintf(line, sizeof line, "| %s | %zu | %zu | %zu | %.2f | %.1f ms |\n", row.operation, row.payload,
                    wire, wire - row.payload, static_cast<double>(wire) / static_cast<double>(row.payload), ms);
    }
    table += line;
  }
  return table;
}

}  // namespace quillon::test
