// plc-sim as a soft PLC on the network: real Modbus TCP clients (libmodbus's own) against the
// program, as an HMI or a SCADA system reaches it (docs/modbus.md), and beside the serial host.
#include <gtest/gtest.h>
#include <modbus.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ControllerImage.h"
#include "ControllerRecord.h"
#include "TestFiles.h"
#include "plc.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The table's addresses (docs/modbus.md).
constexpr int kInputCoils = 0;
constexpr int kOutputCoils = 1000;
constexpr int kMarkerCoils = 2000;
constexpr int kRunRegister = 0;
constexpr int kFlagsRegister = 1;

// LD X0, OR Y0, ANI X1, OUT Y0, OUT M5, LD Y0, OUT T0 K30000, END: x0 starts y0, which holds
// itself until x1; m5 follows y0, and timer t0 counts the cycles y0 has been on.
const std::vector<std::uint16_t> kSelfHolding{0x2400, 0x6500, 0x5401, 0xC500, 0xC805, 0x2500,
                                              0x0003, 0x0000, 30000,  0x0000, 0x000F};

// A Modbus TCP client of libmodbus, connected to plc-sim.
class Client {
 public:
  explicit Client(int port) : context_(modbus_new_tcp("127.0.0.1", port)) {
    if (context_ == nullptr) return;
    modbus_set_response_timeout(context_, 5, 0);
    connected_ = modbus_connect(context_) == 0;
  }
  ~Client() {
    if (context_ == nullptr) return;
    modbus_close(context_);
    modbus_free(context_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }
  modbus_t* operator*() const { return context_; }

  // One bit of a space; -1 when it could not be read.
  int Coil(int address) {
    std::uint8_t bit = 0;
    return modbus_read_bits(context_, address, 1, &bit) == 1 ? bit : -1;
  }
  int DiscreteInput(int address) {
    std::uint8_t bit = 0;
    return modbus_read_input_bits(context_, address, 1, &bit) == 1 ? bit : -1;
  }
  int Holding(int address) {
    std::uint16_t value = 0;
    return modbus_read_registers(context_, address, 1, &value) == 1 ? value : -1;
  }
  int InputRegister(int address) {
    std::uint16_t value = 0;
    return modbus_read_input_registers(context_, address, 1, &value) == 1 ? value : -1;
  }

  // Sends a request of its own making (unit id first, then the PDU) and reads the answer: 0 for
  // a normal answer, the exception code for an exception, -1 for anything else.
  int Raw(const std::vector<std::uint8_t>& request) {
    if (modbus_send_raw_request(context_, request.data(), static_cast<int>(request.size())) < 0) return -1;
    std::uint8_t answer[MODBUS_TCP_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(context_, answer);
    const int header = modbus_get_header_length(context_);
    // The answer carries the request's unit id, whatever it is.
    if (length <= header + 1 || answer[header - 1] != request[0] || (answer[header] & 0x7F) != request[1]) return -1;
    return (answer[header] & 0x80) != 0 ? answer[header + 1] : 0;
  }

 private:
  modbus_t* context_;
  bool connected_ = false;
};

// Asks `check` until it holds, for at most ten seconds: plc-sim's cycle runs on its own clock.
bool Eventually(const std::function<bool()>& check) {
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return check();
}

class PlcSimModbusTest : public ::testing::Test {
 protected:
  // Starts plc-sim with Modbus TCP on a port the system chooses; false when it did not come up.
  bool StartSim(std::vector<std::string> options) {
    test::ChildOptions child;
    child.arguments = std::move(options);
    child.arguments.insert(child.arguments.end(), {"--modbus", "127.0.0.1:0"});
    child.errors = folder_ / "plc-sim.err";
    sim_ = std::make_unique<test::ChildProcess>(PLC_SIM, child);
    const std::optional<std::string> device = sim_->ReadLine(10s);
    const std::optional<std::string> modbus = sim_->ReadLine(10s);
    const std::string prefix = "modbus 127.0.0.1:";
    if (!device || !modbus || modbus->rfind(prefix, 0) != 0) {
      ADD_FAILURE() << "plc-sim did not start: " << test::ReadBytes(child.errors);
      return false;
    }
    device_ = *device;
    port_ = std::stoi(modbus->substr(prefix.size()));
    return true;
  }

  // The self-holding circuit as plc-sim's stored program, made by plc-load into the emulator,
  // whose program file is a controller's flash as plc-sim keeps it.
  std::filesystem::path SelfHoldingProgram() {
    test::WriteDvp(folder_ / "hold.dvp", kSelfHolding);
    const std::filesystem::path program = folder_ / "program.bin";
    test::ChildOptions load;
    load.arguments = {"--emulator", "hold.dvp"};
    load.directory = folder_.Path();
    load.environment = {{"QUILLON_EMULATOR_STATE", program.string()},
                        {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                        {"XDG_RUNTIME_DIR", folder_.Path().string()},
                        {"XDG_STATE_HOME", folder_.Path().string()}};
    load.output = folder_ / "load.out";
    load.errors = folder_ / "load.err";
    test::ChildProcess tool(PLC_LOAD, load);
    EXPECT_EQ(tool.Wait(60s), 0) << test::ReadBytes(load.errors);
    return program;
  }

  test::TempFolder folder_;
  std::unique_ptr<test::ChildProcess> sim_;
  std::string device_;
  int port_ = 0;
};

TEST_F(PlcSimModbusTest, ASelfHoldingCircuitRunsThroughModbusAlone) {
  ASSERT_TRUE(StartSim({"--program", SelfHoldingProgram().string(), "--start", "--cycle", "5"}));
  Client hmi(port_);
  ASSERT_TRUE(hmi.Connected());
  EXPECT_EQ(hmi.Holding(kRunRegister), 1);
  EXPECT_EQ(hmi.Holding(kFlagsRegister), 0);
  EXPECT_EQ(hmi.Coil(kOutputCoils + 0), 0);

  // The start button, pressed and let go: the motor holds itself.
  ASSERT_EQ(modbus_write_bit(*hmi, kInputCoils + 0, 1), 1);
  EXPECT_EQ(hmi.DiscreteInput(0), 1);
  ASSERT_TRUE(Eventually([&] { return hmi.Coil(kOutputCoils + 0) == 1; }));
  ASSERT_EQ(modbus_write_bit(*hmi, kInputCoils + 0, 0), 1);
  ASSERT_TRUE(Eventually([&] { return hmi.InputRegister(0) >= 20; })) << "the timer did not count";
  EXPECT_EQ(hmi.Coil(kInputCoils + 0), 0);
  EXPECT_EQ(hmi.Coil(kOutputCoils + 0), 1);
  EXPECT_EQ(hmi.Coil(kMarkerCoils + 5), 1);

  // The stop button: off, the timer back at 0.
  ASSERT_EQ(modbus_write_bit(*hmi, kInputCoils + 1, 1), 1);
  ASSERT_TRUE(Eventually([&] { return hmi.Coil(kOutputCoils + 0) == 0; }));
  EXPECT_TRUE(Eventually([&] { return hmi.InputRegister(0) == 0 && hmi.Coil(kMarkerCoils + 5) == 0; }));
  ASSERT_EQ(modbus_write_bit(*hmi, kInputCoils + 1, 0), 1);

  // The run switch: stopped, the start button does nothing; run again, it starts the motor.
  ASSERT_EQ(modbus_write_register(*hmi, kRunRegister, 0), 1);
  EXPECT_EQ(hmi.Holding(kRunRegister), 0);
  ASSERT_EQ(modbus_write_bit(*hmi, kInputCoils + 0, 1), 1);
  std::this_thread::sleep_for(100ms);  // twenty cycles, were it running
  EXPECT_EQ(hmi.Coil(kOutputCoils + 0), 0);
  ASSERT_EQ(modbus_write_register(*hmi, kRunRegister, 1), 1);
  EXPECT_TRUE(Eventually([&] { return hmi.Coil(kOutputCoils + 0) == 1; }));

  // Outputs are the program's: refused, and left as they are.
  EXPECT_EQ(modbus_write_bit(*hmi, kOutputCoils + 0, 0), -1);
  EXPECT_EQ(errno, EMBXILADD);
  EXPECT_EQ(hmi.Coil(kOutputCoils + 0), 1);
}

TEST_F(PlcSimModbusTest, EachRefusalHasItsException) {
  ASSERT_TRUE(StartSim({}));
  Client client(port_);
  ASSERT_TRUE(client.Connected());
  const auto u16 = [](unsigned value) {
    return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  };
  // A request: a unit id (another each time), function, address, then a count or a value.
  std::uint8_t unit = 0;
  const auto request = [&](std::uint8_t function, unsigned address, unsigned countOrValue,
                           std::vector<std::uint8_t> data = {}) {
    std::vector<std::uint8_t> bytes{++unit, function};
    for (unsigned part : {address, countOrValue}) {
      const auto pair = u16(part);
      bytes.insert(bytes.end(), pair.begin(), pair.end());
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> request;
    int exception;  // 0: answered
  };
  const Case cases[] = {
      {"all the markers", request(MODBUS_FC_READ_COILS, 2000, 1024), 0},
      {"all the outputs", request(MODBUS_FC_READ_COILS, 1000, 256), 0},
      {"all the timers' values, as many as one request takes", request(MODBUS_FC_READ_INPUT_REGISTERS, 131, 125), 0},
      {"run state and flags", request(MODBUS_FC_READ_HOLDING_REGISTERS, 0, 2), 0},
      {"inputs as discrete inputs", request(MODBUS_FC_READ_DISCRETE_INPUTS, 0, 256), 0},
      {"a marker written", request(MODBUS_FC_WRITE_SINGLE_COIL, 3023, 0xFF00), 0},
      {"an output written", request(MODBUS_FC_WRITE_SINGLE_COIL, 1000, 0xFF00), 2},
      {"outputs written together", request(MODBUS_FC_WRITE_MULTIPLE_COILS, 1000, 8, {1, 0xFF}), 2},
      {"a write from the markers into the gap behind them",
       request(MODBUS_FC_WRITE_MULTIPLE_COILS, 3020, 8, {1, 0xFF}), 2},
      {"a coil between the inputs and the outputs", request(MODBUS_FC_READ_COILS, 256, 1), 2},
      {"a read from the inputs into the gap", request(MODBUS_FC_READ_COILS, 250, 10), 2},
      {"every coil from 0: the gaps are in it", request(MODBUS_FC_READ_COILS, 0, 2000), 2},
      {"beyond the markers", request(MODBUS_FC_READ_COILS, 3024, 1), 2},
      {"beyond the discrete inputs", request(MODBUS_FC_READ_DISCRETE_INPUTS, 255, 2), 2},
      {"beyond the timers", request(MODBUS_FC_READ_INPUT_REGISTERS, 256, 1), 2},
      {"beyond the holding registers", request(MODBUS_FC_READ_HOLDING_REGISTERS, 0, 3), 2},
      {"the error flags written", request(MODBUS_FC_WRITE_SINGLE_REGISTER, 1, 0), 2},
      {"run state and flags written together", request(MODBUS_FC_WRITE_MULTIPLE_REGISTERS, 0, 2, {4, 0, 1, 0, 0}), 2},
      {"a run state other than 0 and 1", request(MODBUS_FC_WRITE_SINGLE_REGISTER, 0, 2), 3},
      {"a coil value other than on and off", request(MODBUS_FC_WRITE_SINGLE_COIL, 2000, 0x1234), 3},
      {"no coils", request(MODBUS_FC_READ_COILS, 2000, 0), 3},
      {"more coils than one request takes", request(MODBUS_FC_READ_COILS, 0, 2001), 3},
      {"more registers than one request takes", request(MODBUS_FC_READ_INPUT_REGISTERS, 0, 126), 3},
      {"the count is looked at before the address", request(MODBUS_FC_READ_COILS, 5000, 2001), 3},
      {"a byte count that does not fit the count", request(MODBUS_FC_WRITE_MULTIPLE_COILS, 2000, 9, {1, 0xFF}), 3},
      {"a function it does not serve", request(MODBUS_FC_WRITE_AND_READ_REGISTERS, 0, 1, {0, 0, 1, 2, 0, 0}), 1},
      {"a function nobody knows", {7, 0x41, 1, 2, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(client.Raw(c.request), c.exception);
  }
  // Nothing of it broke the connection, and the refused writes wrote nothing.
  EXPECT_EQ(client.Coil(kMarkerCoils + 1023), 1);
  EXPECT_EQ(client.Coil(kMarkerCoils + 1020), 0);
  EXPECT_EQ(client.Holding(kRunRegister), 1);
}

TEST_F(PlcSimModbusTest, WhatTheControllerDoesNotHaveReadsAsZero) {
  ASSERT_TRUE(StartSim({"--inputs", "8", "--outputs", "8", "--timers", "2"}));
  Client client(port_);
  ASSERT_TRUE(client.Connected());
  const std::uint8_t on[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(modbus_write_bits(*client, kInputCoils, 16, on), 16);
  std::uint8_t bits[16] = {};
  ASSERT_EQ(modbus_read_bits(*client, kInputCoils, 16, bits), 16);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(bits[n], n < 8 ? 1 : 0) << "x" << n;
  ASSERT_EQ(modbus_read_input_bits(*client, 0, 16, bits), 16);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(bits[n], n < 8 ? 1 : 0) << "x" << n;
  std::uint16_t timers[4] = {9, 9, 9, 9};
  ASSERT_EQ(modbus_read_input_registers(*client, 0, 4, timers), 4);
  EXPECT_EQ(timers[2], 0);
  EXPECT_EQ(timers[3], 0);
  // Every marker is there whatever the counts.
  ASSERT_EQ(modbus_write_bit(*client, kMarkerCoils + 1000, 1), 1);
  EXPECT_EQ(client.Coil(kMarkerCoils + 1000), 1);
}

TEST_F(PlcSimModbusTest, AnAddressItCannotServeEndsItWithAReason) {
  ASSERT_TRUE(StartSim({}));
  const std::string taken = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string address;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"x:y", 2, "--modbus needs [HOST:]PORT, a port from 0 to 65535, not 'x:y'"},
      {"65536", 2, "not '65536'"},
      {":1502", 2, "not ':1502'"},
      {"::1:1502", 2, "not '::1:1502'"},  // the port of an IPv6 address goes after brackets
      {taken, 1, "another program serves that port"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    test::ChildOptions child;
    child.arguments = {"--modbus", c.address};
    child.output = folder_ / ("refused-" + std::to_string(++run) + ".out");
    child.errors = folder_ / ("refused-" + std::to_string(run) + ".err");
    test::ChildProcess sim(PLC_SIM, child);
    EXPECT_EQ(sim.Wait(10s), c.status);
    EXPECT_EQ(test::ReadBytes(child.output), "");
    const std::string errors = test::ReadBytes(child.errors);
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

// The serial host polls the images while two Modbus clients write at once, each its own count
// into its own bits, as fast as they can: every client reads back what it wrote, the host never
// sees a count half written or going back, and in the end sees the last of each.
TEST_F(PlcSimModbusTest, TheSerialHostAndTwoClientsAtOnceLoseNoWrite) {
  ASSERT_TRUE(StartSim({}));
  const std::string link = (folder_ / "com3").string();
  std::filesystem::create_symlink(device_, link);
  ::setenv("QUILLON_COM3", link.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder_ / "config").string().c_str(), 1);

  // Client 0 writes markers m0-m63, client 1 inputs x0-x63: four words each, every word the
  // client's count.
  struct Writer {
    int first;
    std::size_t word;  // the first word in the host's image
    bool markers;
  };
  const Writer writers[2] = {{kMarkerCoils + 0, 0, true}, {kInputCoils + 0, 0, false}};
  constexpr int kWords = 4;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::array<std::atomic<unsigned>, 2> last{};

  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      Client client(port_);
      if (!client.Connected()) {
        ++failures;
        return;
      }
      std::uint8_t bits[16 * kWords];
      std::uint8_t back[16 * kWords];
      for (unsigned count = 1; count < 0xFFFF && !stop; ++count) {
        for (int bit = 0; bit < 16 * kWords; ++bit) bits[bit] = (count >> (bit % 16)) & 1;
        if (modbus_write_bits(*client, writers[w].first, 16 * kWords, bits) != 16 * kWords ||
            modbus_read_bits(*client, writers[w].first, 16 * kWords, back) != 16 * kWords ||
            !std::equal(std::begin(bits), std::end(bits), back)) {
          ++failures;
          return;
        }
        last[w] = count;
      }
    });
  }

  ControllerImage images(0);
  ControllerRecord record;
  ASSERT_EQ(plc_connect(&record, 1, 3, 250000), 1);
  images.Attach(record);
  std::array<unsigned, 2> seen{};
  int polls = 0;
  const auto check = [&] {
    for (std::size_t w = 0; w < 2; ++w) {
      const std::uint16_t* words = (writers[w].markers ? images.markers.data() : images.inputs.data()) + writers[w].word;
      for (int k = 1; k < kWords; ++k) ASSERT_EQ(words[k], words[0]) << "a write torn, client " << w;
      ASSERT_GE(words[0], seen[w]) << "a write lost, client " << w;
      seen[w] = words[0];
    }
  };
  const auto deadline = Clock::now() + 3s;
  while (Clock::now() < deadline && failures == 0 && !HasFatalFailure()) {
    ASSERT_EQ(plc_exchange(&record, PLC_AREA_INPUTS | PLC_AREA_MARKERS, PLC_READ), 1);
    ++polls;
    check();
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(plc_exchange(&record, PLC_AREA_INPUTS | PLC_AREA_MARKERS, PLC_READ), 1);
  check();
  EXPECT_EQ(seen[0], last[0]);
  EXPECT_EQ(seen[1], last[1]);
  RecordProperty("polls", polls);
  RecordProperty("writes", std::to_string(last[0]) + " " + std::to_string(last[1]));
  EXPECT_GT(polls, 10);
  EXPECT_GT(last[0], 100u);
  EXPECT_GT(last[1], 100u);
  EXPECT_EQ(plc_release(&record), 1);
}

}  // namespace
}  // namespace quillon
