// The serial port of Windows against the virtual controller: scripts/run-windows-tests.sh starts
// plc-sim (with its default date and counts) on a pseudo-terminal, points a COM port of Wine at it
// and names that port in QUILLON_TEST_COM_PORT. Without that variable these tests are skipped.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ControllerRecord.h"
#include "SerialPort.h"
#include "TestEnvironment.h"
#include "WideText.h"

namespace quillon {
namespace {

using Clock = SerialPort::Clock;

class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> port = test::GetEnvironment("QUILLON_TEST_COM_PORT");
    if (!port) GTEST_SKIP() << "QUILLON_TEST_COM_PORT names no COM port with plc-sim behind it";
    port_ = std::atoi(port->c_str());
    ASSERT_GT(port_, 0);
    device_ = L"\\\\.\\COM" + std::to_wstring(port_);
  }

  static std::wstring ErrorText(ControllerRecord& record) {
    wchar_t text[200] = {};
    plc_error_text(&record, text, 200);
    return text;
  }

  int port_ = 0;
  std::wstring device_;
};

TEST_F(ComPortTest, TheLibraryReachesTheControllerAt250000Baud) {
  ControllerRecord record;
  ASSERT_EQ(plc_connect(&record, 1, port_, 250000), 1) << ErrorText(record);
  EXPECT_EQ(record.date[0], 20);
  EXPECT_EQ(record.date[1], 11);
  EXPECT_EQ(record.date[2], 25);
  EXPECT_EQ(record.inputs, 120);
  EXPECT_EQ(record.outputs, 120);
  EXPECT_EQ(record.timers, 32);
  EXPECT_EQ(record.code_size, 8192);

  // LD X0, OR Y0, ANI X1, OUT Y0: a self-holding output.
  std::vector<std::uint8_t> code(record.code_size, 0);
  const std::uint8_t selfHolding[] = {0x80, 0x00, 0x8D, 0x00, 0x04, 0x80, 0x01, 0x08, 0x02, 0xD0, 0x00, 0x77};
  std::copy(std::begin(selfHolding), std::end(selfHolding), code.begin());
  record.code = code.data();
  ASSERT_EQ(plc_program(&record), 1) << ErrorText(record);
  std::uint16_t inputs[16] = {1}, outputs[16] = {};
  record.input_image = inputs;
  record.output_image = outputs;
  ASSERT_EQ(plc_exchange(&record, kAreaInputs, kDirectionWrite), 1) << ErrorText(record);
  ASSERT_EQ(plc_scan(&record), 1) << ErrorText(record);
  inputs[0] = 0;
  ASSERT_EQ(plc_exchange(&record, kAreaInputs, kDirectionWrite), 1) << ErrorText(record);
  ASSERT_EQ(plc_scan(&record), 1) << ErrorText(record);
  ASSERT_EQ(plc_exchange(&record, kAreaAll, kDirectionRead), 1) << ErrorText(record);
  EXPECT_EQ(outputs[0], 1) << "the output holds itself";
  EXPECT_EQ(plc_release(&record), 1);
}

TEST_F(ComPortTest, AHeldPortIsRefusedToASecondConnection) {
  ControllerRecord first, second;
  ASSERT_EQ(plc_connect(&first, 1, port_, 250000), 1) << ErrorText(first);
  EXPECT_EQ(plc_connect(&second, 1, port_, 250000), 0);
  const std::wstring busy = ErrorText(second);
  EXPECT_TRUE(busy.starts_with(L"Порт COM" + std::to_wstring(port_) + L" (")) << ToUtf8(busy);
  EXPECT_TRUE(busy.ends_with(L") занят: его может держать отладчик или другая программа.")) << ToUtf8(busy);
  EXPECT_EQ(plc_release(&first), 1);
  ASSERT_EQ(plc_connect(&second, 1, port_, 250000), 1) << "free again once released: " << ErrorText(second);
  EXPECT_EQ(plc_release(&second), 1);
}

TEST_F(ComPortTest, AMissingPortIsNamedInTheText) {
  ControllerRecord record;
  EXPECT_EQ(plc_connect(&record, 1, 250, 250000), 0);
  // The port, the device tried, the system's reason, and where another device is set.
  const std::wstring text = ErrorText(record);
  EXPECT_TRUE(text.starts_with(L"Порт COM250 (\\\\.\\COM250) не найден: ")) << ToUtf8(text);
  EXPECT_NE(text.find(L". Это устройство COM250 по умолчанию; другое задается строкой COM250=ПУТЬ в файле "),
            std::wstring::npos)
      << ToUtf8(text);
  EXPECT_TRUE(text.ends_with(L"Quillon\\ports.conf.")) << ToUtf8(text);
}

TEST_F(ComPortTest, ReadsWaitForTheFirstByteAndTakeWhatHasArrived) {
  const std::unique_ptr<SerialPort> port = CreateSerialPort();
  ASSERT_EQ(port->Open(device_, 250000), SerialPort::OpenResult::kOpened) << port->SystemError();

  // Nothing is said unasked.
  std::vector<std::uint8_t> received;
  EXPECT_EQ(port->Read(received, Clock::now() + std::chrono::milliseconds(50)), SerialPort::IoResult::kTimedOut);
  EXPECT_TRUE(received.empty());

  // Connect, sequence number 1 (docs/protocol.md), and its whole answer, in as many reads as it
  // takes.
  const std::vector<std::uint8_t> connect = {0xA5, 0x05, 0x00, 0x01, 0x01, 0x51, 0x50, 0x4C, 0x43, 0x01, 0x55, 0x78};
  ASSERT_EQ(port->Write(connect, Clock::now() + std::chrono::seconds(2)), SerialPort::IoResult::kDone);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (received.size() < 25) {
    ASSERT_EQ(port->Read(received, deadline), SerialPort::IoResult::kDone) << received.size() << " bytes so far";
  }
  // The answer's frame: start mark, length 18, the connect's answer to sequence number 1, done,
  // and the identity.
  const std::vector<std::uint8_t> head = {0xA5, 0x12, 0x00, 0x81, 0x01, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.begin() + 6), head);
  EXPECT_EQ(std::string(received.begin() + 8, received.begin() + 12), "QPLC");
  EXPECT_EQ(received.size(), 25u) << "nothing after the answer";

  // A second open of the same device, also from this program, is refused while it is held.
  const std::unique_ptr<SerialPort> second = CreateSerialPort();
  EXPECT_EQ(second->Open(device_, 250000), SerialPort::OpenResult::kBusy);
  port->Close();
  EXPECT_EQ(second->Open(device_, 250000), SerialPort::OpenResult::kOpened) << second->SystemError();
}

}  // namespace
}  // namespace quillon
