// The value of --port, and plc-load --list-ports: the COM ports in effect with their devices and
// where each is set, and the devices of the machine (made up here) with a line for ports.conf.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PortOption.h"
#include "SerialDevices.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

namespace quillon::tools {
namespace {

// The cases pin ReadPortValue's rule for a bare or "COM"-prefixed number in either case: 1 to 255
// give the port, while "256", "0", a sign, a trailing space, "COM+3" or an empty text give 0, as
// does "ttyUSB0", which names no folder.
TEST(PortOptionTest, AComNumberOrADevicesPath) {
  const struct Case {
    const char* text;
    int port;
  } cases[] = {
      {"3", 3},     {"COM3", 3}, {"com12", 12}, {"255", 255}, {"256", 0},     {"0", 0},  {"COM0", 0},
      {"COM", 0},   {"x", 0},    {"", 0},       {"-1", 0},    {"3 ", 0},      {"COM+3", 0},
      {"ttyUSB0", 0},  // a name without a folder: a file of the current folder as much as a device
  };
  // Streaming c.text names the failing input, since one loop runs every case.
  for (const Case& c : cases) EXPECT_EQ(ReadPortValue(c.text), c.port) << c.text;

  // A path becomes a number above every COM port, the same for the same path.
  const int usb = ReadPortValue("/dev/ttyUSB0");
  // A text with a folder in it maps above 255, so it can never be taken for a COM number.
  EXPECT_GT(usb, 255);
  // The same path maps to the same number on each call, and a different path ("./pty") to another.
  EXPECT_EQ(ReadPortValue("/dev/ttyUSB0"), usb);
  const int relative = ReadPortValue("./pty");
  EXPECT_GT(relative, 255);
  EXPECT_NE(relative, usb);
}

// Each test starts with none of these variables set and XDG_CONFIG_HOME pointing at its own
// folder, so the machine's own ports and ports.conf cannot leak into the expected listings.
class PortListTest : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"QUILLON_COM1", "QUILLON_COM2", "QUILLON_COM3", "QUILLON_COM5",
                                               "XDG_CONFIG_HOME"};

  // saved_ is filled in kVariables' order so that TearDown can restore by index; XDG_CONFIG_HOME
  // is saved before it is replaced, so the caller's value is the one put back.
  void SetUp() override {
    for (const char* name : kVariables) {
      saved_.push_back(test::GetEnvironment(name));
      test::SetEnvironment(name, std::nullopt);
    }
    test::SetEnvironment("XDG_CONFIG_HOME", folder_ / "config");
  }

  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      // A variable that was unset before the test is unset again rather than set to an empty
      // value.
      test::SetEnvironment(kVariables[i], saved_[i] ? std::optional<std::filesystem::path>(*saved_[i]) : std::nullopt);
    }
  }

  test::TempFolder folder_;
  std::vector<std::optional<std::string>> saved_;
};

const char kFtdi[] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const char kStm[] = "/dev/serial/by-id/usb-STMicroelectronics_Virtual_COM_Port_3A7B-if00";

// Four made-up devices, one for each form of a device's entry: USB details with one link, none at
// all (/dev/ttyS0, COM1's default), USB details with two links, and only a driver.
std::vector<SerialDevice> Devices() {
  SerialDevice acm{"/dev/ttyACM0", "STMicroelectronics", "Virtual COM Port", "3A7B", "0483:5740", "cdc_acm", {kStm}};
  SerialDevice uart{"/dev/ttyS0", "", "", "", "", "serial", {}};
  SerialDevice ftdi{"/dev/ttyUSB0", "FTDI",      "FT232R USB UART", "A50285BI",
                    "0403:6001",    "ftdi_sio", {kFtdi, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"}};
  SerialDevice other{"/dev/ttyUSB1", "", "", "", "", "pl2303", {}};
  return {acm, uart, ftdi, other};
}

TEST_F(PortListTest, EachComPortWithItsDeviceAndEachDeviceWithALineForPortsConf) {
  const std::filesystem::path ports = folder_ / "config" / "Quillon" / "ports.conf";
  std::filesystem::create_directories(ports.parent_path());
  test::WriteBytes(ports, std::string("# the adapters\nCOM3=") + kFtdi + "\nCOM4=/dev/no-such-adapter\n");
  test::WriteBytes(folder_ / "sim", "");
  test::SetEnvironment("QUILLON_COM5", folder_ / "sim");
  const std::vector<SerialDevice> devices = Devices();

  std::ostringstream out;
  PrintPortList(out, PortsInEffect(devices), devices);
  const std::string file = ports.string();
  // A device's suggested line names its first link when it has one, else its own path.
  EXPECT_EQ(out.str(),
            "COM ports: the device of COMn is QUILLON_COMn, else the line COMn=PATH of " + file +
                ", else /dev/ttyS<n-1>.\n"
                "  COM1 = /dev/ttyS0  (the default)\n"
                "  COM3 = " + kFtdi + "  (ports.conf line 2)\n"
                "  COM4 = /dev/no-such-adapter  (ports.conf line 3; no such device)\n"
                "  COM5 = " + (folder_ / "sim").string() + "  (QUILLON_COM5)\n"
                "Serial devices on this machine:\n"
                "  /dev/ttyACM0  STMicroelectronics Virtual COM Port, serial 3A7B, USB 0483:5740, driver cdc_acm\n"
                "    link " + kStm + "\n"
                "    for ports.conf: COM2=" + kStm + "\n"
                "  /dev/ttyS0  driver serial\n"
                "    COM1 leads here (the default)\n"
                "    for ports.conf: COM1=/dev/ttyS0\n"
                "  /dev/ttyUSB0  FTDI FT232R USB UART, serial A50285BI, USB 0403:6001, driver ftdi_sio\n"
                "    link " + kFtdi + "\n"
                "    link /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"
                "    COM3 leads here (ports.conf)\n"
                "    for ports.conf: COM3=" + kFtdi + "\n"
                "  /dev/ttyUSB1  driver pl2303\n"
                "    for ports.conf: COM6=/dev/ttyUSB1\n");
}

// With COM1 leading to /dev/ttyS0 by default and COM2 taken from the environment, the two
// unclaimed USB devices get COM3 and COM4 in device order.
TEST_F(PortListTest, TheEnvironmentComesFirstAndAnEmptyMachineSaysSo) {
  const std::filesystem::path ports = folder_ / "config" / "Quillon" / "ports.conf";
  std::filesystem::create_directories(ports.parent_path());
  test::WriteBytes(ports, "COM2=/dev/ttyUSB0\n");
  test::SetEnvironment("QUILLON_COM2", "/dev/ttyUSB1");

  // The environment's COM2 leads to the second adapter, the file's is not in effect.
  std::vector<SerialDevice> devices = Devices();
  std::ostringstream out;
  PrintPortList(out, PortsInEffect(devices), devices);
  EXPECT_NE(out.str().find("  COM2 = /dev/ttyUSB1  (QUILLON_COM2)\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("  /dev/ttyUSB1  driver pl2303\n    COM2 leads here (the environment)\n"
                           "    for ports.conf: COM2=/dev/ttyUSB1\n"),
            std::string::npos)
      << out.str();
  // The devices no COM port leads to get the free numbers in turn.
  EXPECT_NE(out.str().find("    for ports.conf: COM3=" + std::string(kStm) + "\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("    for ports.conf: COM4=" + std::string(kFtdi) + "\n"), std::string::npos) << out.str();

  std::ostringstream empty;
  // With the variable and the file gone, only defaults are left, and with no devices none of them
  // leads anywhere, so both sections print their "none" lines; the file's path is still named.
  test::SetEnvironment("QUILLON_COM2", std::nullopt);
  std::filesystem::remove(ports);
  PrintPortList(empty, PortsInEffect({}), {});
  EXPECT_EQ(empty.str(),
            "COM ports: the device of COMn is QUILLON_COMn, else the line COMn=PATH of " + ports.string() +
                ", else /dev/ttyS<n-1>.\n"
                "  none set, and no default one leads to a device found\n"
                "Serial devices on this machine:\n"
                "  none found; a USB adapter shows up here once it is plugged in (as /dev/ttyUSB0 or /dev/ttyACM0)\n");
}

}  // namespace
}  // namespace quillon::tools
