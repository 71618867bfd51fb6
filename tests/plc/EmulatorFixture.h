#pragma once
// A connection to the emulator whose program memory lives in a folder of the test's own: the
// user's stored program is never touched.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ControllerImage.h"
#include "ControllerLibrary.h"
#include "ControllerRecord.h"
#include "TestEnvironment.h"

namespace quillon {

using test::GetEnvironment;
using test::SetEnvironment;

// The images of a record: inputs, outputs, markers and the timer values, with one more timer
// word than the connection has, to see that it stays untouched.
struct Images : ControllerImage {
  Images(std::size_t timerCount, std::uint16_t fill) : ControllerImage(timerCount + 1) {
    inputs.fill(fill);
    outputs.fill(fill);
    markers.fill(fill);
    std::fill(timers.begin(), timers.end(), fill);
  }
};

class EmulatorTest : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"QUILLON_EMULATOR_STATE", "XDG_STATE_HOME", "HOME", "LOCALAPPDATA"};

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    folder_ = std::filesystem::temp_directory_path() / ("quillon-plc-" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const char* variable : kVariables) saved_.push_back(GetEnvironment(variable));
    state_ = folder_ / "emulator.bin";
    SetEnvironment("QUILLON_EMULATOR_STATE", state_.string());
    Preset(record_);
  }

  void TearDown() override {
    plc_release(&record_);
    for (std::size_t i = 0; i < std::size(kVariables); ++i) SetEnvironment(kVariables[i], saved_[i]);
    std::filesystem::remove_all(folder_);
  }

  // The counts of an emulator connection: 16 inputs, 8 outputs, 4 timers, 64 bytes of code.
  static void Preset(ControllerRecord& record, std::uint16_t codeSize = 64) {
    record.inputs = 16;
    record.outputs = 8;
    record.timers = 4;
    record.code_size = codeSize;
  }

  static std::int32_t ConnectEmulator(ControllerRecord& record) { return plc_connect(&record, 1, 0, 0); }

  // Programs `code`, filled up with zero bytes to the record's code size.
  static std::int32_t Program(ControllerRecord& record, std::vector<std::uint8_t> code) {
    code.resize(record.code_size, 0);
    record.code = code.data();
    const std::int32_t result = plc_program(&record);
    record.code = nullptr;
    return result;
  }

  static std::wstring ErrorText(ControllerRecord& record, std::int32_t capacity = 100) {
    return ControllerLibrary().LastErrorText(record, capacity);
  }

  static std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // One program cycle with the inputs image: write, scan, read.
  static bool Cycle(ControllerRecord& record) {
    return plc_exchange(&record, PLC_AREA_ALL, PLC_WRITE) != 0 && plc_scan(&record) != 0 &&
           plc_exchange(&record, PLC_AREA_ALL, PLC_READ) != 0;
  }

  std::filesystem::path folder_;
  std::filesystem::path state_;
  std::vector<std::optional<std::string>> saved_;
  ControllerRecord record_;
};

// A self-holding circuit: y0 := (x0 or y0) and not x1.
// push x0, push y0, or, push x1, not, and, pop y0, ret
inline const std::vector<std::uint8_t> kSelfHolding{0x80, 0x00, 0x8D, 0x00, 0x04, 0x80,
                                                    0x01, 0x08, 0x02, 0xD0, 0x00, 0x77};

}  // namespace quillon
