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

std::string WireBytesTable() {
  // A controller as the loader sees it: 120 inputs, 120 outputs, 32 timers, 8192 bytes of code.
  VirtualController controller(ControllerSettings{}, {}, nullptr);
  auto owned = std::make_unique<LoopbackPort>([&](const protocol::Frame& request) { return controller.Handle(request); });
  LoopbackPort& port = *owned;
  SerialLink link(1, 250000, "/dev/measured", std::move(owned));

  plc_record record{};
  ControllerImage images(32);
  if (!link.Connect(record)) throw std::runtime_error("cannot connect to the measured controller");
  images.Attach(record);
  // A code memory filled to its end, and the loader's image of a small program: 41 bytes, then
  // the zero bytes that fill the memory.
  const std::vector<std::uint8_t> image(8192, VirtualMachine::kRet);
  std::vector<std::uint8_t> small(8192, 0);
  std::fill_n(small.begin(), 41, VirtualMachine::kRet);

  struct Row {
    const char* operation;
    std::size_t payload;
    std::function<bool()> run;
  };
  const std::size_t all = 2 * (16 + 16 + 64 + 32);
  const Row rows[] = {
      {"write inputs (16 words)", 32, [&] { return link.Exchange(record, PLC_AREA_INPUTS, true); }},
      {"read inputs", 32, [&] { return link.Exchange(record, PLC_AREA_INPUTS, false); }},
      {"write outputs (16 words)", 32, [&] { return link.Exchange(record, PLC_AREA_OUTPUTS, true); }},
      {"read outputs", 32, [&] { return link.Exchange(record, PLC_AREA_OUTPUTS, false); }},
      {"write markers (64 words)", 128, [&] { return link.Exchange(record, PLC_AREA_MARKERS, true); }},
      {"read markers", 128, [&] { return link.Exchange(record, PLC_AREA_MARKERS, false); }},
      {"write timers (32 timers)", 64, [&] { return link.Exchange(record, PLC_AREA_TIMERS, true); }},
      {"read timers", 64, [&] { return link.Exchange(record, PLC_AREA_TIMERS, false); }},
      {"write all four areas", all, [&] { return link.Exchange(record, PLC_AREA_ALL, true); }},
      {"read all four areas", all, [&] { return link.Exchange(record, PLC_AREA_ALL, false); }},
      {"scan", 0, [&] { return link.Scan(record); }},
      {"debugger cycle: write all, scan, read all", 2 * all,
       [&] {
         return link.Exchange(record, PLC_AREA_ALL, true) && link.Scan(record) &&
                link.Exchange(record, PLC_AREA_ALL, false);
       }},
      {"program 8192 bytes (9 chunks of up to 1022)", 8192,
       [&] {
         record.code = image.data();
         record.code_size = 8192;
         return link.Program(record);
       }},
      {"program a 41-byte program into 8192 bytes (one chunk)", 41,
       [&] {
         record.code = small.data();
         record.code_size = 8192;
         return link.Program(record);
       }},
      {"load a 41-byte program: connect, program, close", 41,
       [&] {
         record.code = small.data();
         record.code_size = 8192;
         return link.Connect(record) && link.Program(record) && link.Close(record);
       }},
  };

  std::string table =
      "| operation | payload bytes | bytes on the wire (both ways) | overhead | wire / payload | time at 250000 baud |\n"
      "|---|---:|---:|---:|---:|---:|\n";
  for (const Row& row : rows) {
    const std::size_t before = port.BytesWritten() + port.BytesRead();
    if (!row.run()) throw std::runtime_error(std::string("measured operation failed: ") + row.operation);
    const std::size_t wire = port.BytesWritten() + port.BytesRead() - before;
    char line[256];
    const double ms = static_cast<double>(wire) * 10.0 / 250.0;  // 10 bits a byte, 250 bits a millisecond
    if (row.payload == 0) {
      std::snprintf(line, sizeof line, "| %s | 0 | %zu | %zu | - | %.1f ms |\n", row.operation, wire, wire, ms);
    } else {
      std::snprintf(line, sizeof line, "| %s | %zu | %zu | %zu | %.2f | %.1f ms |\n", row.operation, row.payload,
                    wire, wire - row.payload, static_cast<double>(wire) / static_cast<double>(row.payload), ms);
    }
    table += line;
  }
  return table;
}

}  // namespace quillon::test
