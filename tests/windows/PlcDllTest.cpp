// plc.dll as the programs of the controller's users import it: every operation by its ordinal,
// in the order in which the header declares them.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ControllerRecord.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

namespace quillon {
namespace {

// The operations in the order of their declarations in plc.h.
std::vector<std::string> OperationsOfTheHeader() {
  // QUILLON_PLC_HEADER names plc.h. The regex keeps each name declared as PLC_API int32_t followed
  // by plc_ and word characters, in the order the names appear.
  std::ifstream header(QUILLON_PLC_HEADER);
  std::stringstream text;
  text << header.rdbuf();
  const std::string source = text.str();
  const std::regex declaration(R"(PLC_API\s+int32_t\s+(plc_\w+)\s*\()");
  std::vector<std::string> names;
  for (auto match = std::sregex_iterator(source.begin(), source.end(), declaration); match != std::sregex_iterator();
       ++match) {
    names.push_back((*match)[1]);
  }
  return names;
}

class PlcDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryW(L"plc.dll");
    ASSERT_NE(library_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    if (library_ != nullptr) FreeLibrary(library_);
  }
  // Passes the ordinal in place of a name, as a pointer value below 65536, which GetProcAddress
  // treats as an ordinal.
  FARPROC ByOrdinal(int ordinal) const {
    return GetProcAddress(library_, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
  }
  // The operation of `ordinal` as a function of its own type.
  template <typename Function>
  Function Operation(int ordinal) const {
    // Goes through void* to turn the FARPROC into the requested function pointer type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(ByOrdinal(ordinal)));
  }

  HMODULE library_ = nullptr;
};

// Ordinal i+1 must reach the same address as the name at place i, and ordinal 0 and the ordinal
// one past the last must find nothing.
TEST_F(PlcDllTest, EachOperationHasTheOrdinalOfItsPlaceInTheHeader) {
  const std::vector<std::string> names = OperationsOfTheHeader();
  ASSERT_EQ(names, (std::vector<std::string>{"plc_connect", "plc_close", "plc_error_text", "plc_program", "plc_reset",
                                             "plc_scan", "plc_exchange", "plc_release", "plc_device_port"}));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const FARPROC byOrdinal = ByOrdinal(static_cast<int>(i + 1));
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byOrdinal, GetProcAddress(library_, names[i].c_str()));
  }
  EXPECT_EQ(ByOrdinal(0), nullptr);
  EXPECT_EQ(ByOrdinal(static_cast<int>(names.size() + 1)), nullptr) << "no operation beyond the header's";
}

TEST_F(PlcDllTest, OperationsCalledByOrdinalReachTheEmulator) {
  using Plain = std::int32_t(__cdecl*)(plc_record*);
  using Connect = std::int32_t(__cdecl*)(plc_record*, std::int32_t, std::int32_t, std::int32_t);
  using ErrorText = std::int32_t(__cdecl*)(plc_record*, wchar_t*, std::int32_t);
  using Exchange = std::int32_t(__cdecl*)(plc_record*, std::int32_t, std::int32_t);
  // The ordinals follow the header's order: 1 connect, 2 close, 3 error text, 4 program, 6 scan
  // and 7 exchange; 5 is not used here.
  const auto connect = Operation<Connect>(1);
  const auto close = Operation<Plain>(2);
  const auto errorText = Operation<ErrorText>(3);
  const auto program = Operation<Plain>(4);
  const auto scan = Operation<Plain>(6);
  const auto exchange = Operation<Exchange>(7);
  ASSERT_TRUE(connect && close && errorText && program && scan && exchange);

  test::TempFolder folder;
  // Points the emulator's state file into the test's own folder; the variable is cleared again at
  // the end.
  test::SetEnvironment("QUILLON_EMULATOR_STATE", folder / "emulator.bin");
  ControllerRecord record;
  // Port -2 is refused with 0, and the error text then names the port.
  EXPECT_EQ(connect(&record, 1, -2, 0), 0);
  wchar_t text[64] = {};
  errorText(&record, text, 64);
  EXPECT_STREQ(text, L"Неверный номер порта: -2.");

  record.inputs = 16;
  record.outputs = 16;
  record.timers = 4;
  record.code_size = 64;
  // Port 0 now connects with the counts set above.
  ASSERT_EQ(connect(&record, 1, 0, 0), 1);
  // LD X0, OR Y0, ANI X1, OUT Y0: a self-holding output.
  const std::uint8_t code[64] = {0x80, 0x00, 0x8D, 0x00, 0x04, 0x80, 0x01, 0x08, 0x02, 0xD0, 0x00, 0x77};
  record.code = code;
  ASSERT_EQ(program(&record), 1);
  // Only the first input is on; after it is written in, scanned once and the outputs read back,
  // the first output must be 1.
  std::uint16_t inputs[16] = {1}, outputs[16] = {};
  record.input_image = inputs;
  record.output_image = outputs;
  ASSERT_EQ(exchange(&record, kAreaInputs, kDirectionWrite), 1);
  ASSERT_EQ(scan(&record), 1);
  ASSERT_EQ(exchange(&record, kAreaOutputs, kDirectionRead), 1);
  EXPECT_EQ(outputs[0], 1);
  EXPECT_EQ(close(&record), 1);
  test::SetEnvironment("QUILLON_EMULATOR_STATE", std::nullopt);
}

}  // namespace
}  // namespace quillon
