// Which device a COM port number names: the environment, the per-user ports file, the default;
// and where each came from, as the texts that send a user to mend it say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "PortNames.h"
#include "TestFiles.h"

namespace quillon {
namespace {

// Fixture that shields each test from the caller's environment: every variable a port lookup reads
// is saved and cleared first, HOME is pointed into a temporary folder, and the saved values are
// put back after the test.
class PortNamesTest : public ::testing::Test {
 protected:
  // saved_ gets one entry per name in this same order, and TearDown matches them up by index.
  static constexpr const char* kVariables[] = {"QUILLON_COM3", "QUILLON_COM7", "QUILLON_COM12", "XDG_CONFIG_HOME",
                                               "HOME"};

  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // nullopt means the variable was unset, so TearDown can tell that apart from one set to an
      // empty string.
      saved_.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
      ::unsetenv(name);
    }
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
  }

  void TearDown() override {
    // Unsetting where nothing was saved also undoes any setenv the test made, such as
    // QUILLON_COM7.
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

  // Writes the ports file at config/Quillon/ports.conf, creating both folders first.
  void WritePorts(const std::filesystem::path& config, const std::string& text) {
    std::filesystem::create_directories(config / "Quillon");
    test::WriteBytes(config / "Quillon" / "ports.conf", text);
  }

  // folder_ is built before SetUp runs, so HOME can point inside it.
  test::TempFolder folder_;
  std::vector<std::optional<std::string>> saved_;
};

// The default is the number minus one: COM3 gives /dev/ttyS2 and COM12 gives /dev/ttyS11.
TEST_F(PortNamesTest, WithoutSettingsComNIsTheNMinusFirstSerialDevice) {
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(3), "/dev/ttyS2");
  EXPECT_EQ(SerialDevicePath(12), "/dev/ttyS11");
}

TEST_F(PortNamesTest, ThePortsFileNamesDevicesLineByLine) {
  const std::filesystem::path config = folder_ / "home" / ".config";
  // The text mixes CRLF and LF endings and holds a comment, a blank line, a lowercase key with
  // spaces around it, COM3 twice, an empty COM4 and a line with no equals sign; the checks below
  // show how each is read.
  WritePorts(config,
             "# ports of this machine\r\n"
             "\r\n"
             "COM1=/dev/ttyUSB0\r\n"
             "  com3 = /dev/serial/by-id/usb-adapter-if00-port0  \r\n"
             "COM12=/tmp/com 12\n"
             "COM3=/dev/second-line-for-com3\n"
             "COM4=\n"
             "no equals sign here\n");
  EXPECT_EQ(PortsFilePath(), config / "Quillon" / "ports.conf");
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyUSB0");
  EXPECT_EQ(SerialDevicePath(3), "/dev/serial/by-id/usb-adapter-if00-port0");  // the first line counts
  EXPECT_EQ(SerialDevicePath(12), "/tmp/com 12");
  EXPECT_EQ(SerialDevicePath(4), "/dev/ttyS3");  // an empty path names nothing
  // COM2 is not in the file, so it keeps its default.
  EXPECT_EQ(SerialDevicePath(2), "/dev/ttyS1");
}

TEST_F(PortNamesTest, TheEnvironmentComesBeforeTheFile) {
  WritePorts(folder_ / "home" / ".config", "COM3=/dev/from-file\n");
  ::setenv("QUILLON_COM3", "/tmp/from-environment", 1);
  EXPECT_EQ(SerialDevicePath(3), "/tmp/from-environment");
  ::setenv("QUILLON_COM3", "", 1);  // set but empty: as if unset
  EXPECT_EQ(SerialDevicePath(3), "/dev/from-file");
}

TEST_F(PortNamesTest, AnAbsoluteXdgConfigHomeHoldsTheFile) {
  WritePorts(folder_ / "home" / ".config", "COM3=/dev/from-home\n");
  WritePorts(folder_ / "xdg", "COM3=/dev/from-xdg\n");
  ::setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
  EXPECT_EQ(SerialDevicePath(3), "/dev/from-xdg");
  ::setenv("XDG_CONFIG_HOME", "relative/xdg", 1);  // not absolute: ignored
  EXPECT_EQ(SerialDevicePath(3), "/dev/from-home");
}

TEST_F(PortNamesTest, EachDeviceComesWithWhereItWasChosen) {
  const std::filesystem::path file = folder_ / "home" / ".config" / "Quillon" / "ports.conf";
  WritePorts(folder_ / "home" / ".config",
             "# adapters\n"
             "COM3=/dev/ttyUSB0\n"
             "COM03=/dev/not-com3\n"
             "COM12=/dev/ttyUSB1\n"
             "COM7=/dev/ttyACM0\n");
  ::setenv("QUILLON_COM7", "/tmp/from-environment", 1);
  // line is 0 when the device comes from the environment or is the default.
  const struct Case {
    int port;
    const char* device;
    PortSource source;
    int line;
    std::wstring origin;
  } cases[] = {
      {3, "/dev/ttyUSB0", PortSource::kPortsFile, 2, L"COM3 задан в строке 2 файла " + file.wstring() + L"."},
      {12, "/dev/ttyUSB1", PortSource::kPortsFile, 4, L"COM12 задан в строке 4 файла " + file.wstring() + L"."},
      {7, "/tmp/from-environment", PortSource::kEnvironment, 0, L"COM7 задан переменной окружения QUILLON_COM7."},
      {1, "/dev/ttyS0", PortSource::kDefault, 0,
       L"Это устройство COM1 по умолчанию; другое задается строкой COM1=ПУТЬ в файле " + file.wstring() + L"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const PortDevice resolved = ResolvePort(c.port);
    EXPECT_EQ(resolved.port, c.port);
    EXPECT_EQ(resolved.device, c.device);
    EXPECT_EQ(resolved.source, c.source);
    EXPECT_EQ(resolved.line, c.line);
    EXPECT_EQ(PortOriginText(resolved), c.origin);
  }

  // The ports set, in the order of their numbers; a default is none of them.
  const std::vector<PortDevice> configured = ConfiguredPorts();
  // Three entries: COM1 is only a default and COM03 names no port; COM7 is listed from the
  // environment, not from its file line.
  ASSERT_EQ(configured.size(), 3u);
  EXPECT_EQ(configured[0].port, 3);
  EXPECT_EQ(configured[1].port, 7);
  EXPECT_EQ(configured[1].source, PortSource::kEnvironment);
  EXPECT_EQ(configured[2].port, 12);

  // A window's list: every port, the defaults too.
  const std::vector<PortDevice> all = ResolvePorts(12);
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[0].device, "/dev/ttyS0");
  EXPECT_EQ(all[2].device, "/dev/ttyUSB0");
  EXPECT_EQ(all[6].source, PortSource::kEnvironment);
  EXPECT_EQ(all[11].line, 4);

  // Without any configuration folder only the environment can choose another device.
  ::unsetenv("HOME");
  // With HOME unset there is no ports file to point to, so the text names only the variable.
  EXPECT_EQ(PortOriginText(ResolvePort(3)),
            L"Это устройство COM3 по умолчанию; другое задается переменной окружения QUILLON_COM3.");
}

}  // namespace
}  // namespace quillon
