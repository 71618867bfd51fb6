// Which device a COM port number names: the environment, the per-user ports file, the default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "PortNames.h"
#include "TestFiles.h"

namespace quillon {
namespace {

class PortNamesTest : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"QUILLON_COM3", "QUILLON_COM12", "XDG_CONFIG_HOME", "HOME"};

  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
      ::unsetenv(name);
    }
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
  }

  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

  void WritePorts(const std::filesystem::path& config, const std::string& text) {
    std::filesystem::create_directories(config / "Quillon");
    test::WriteBytes(config / "Quillon" / "ports.conf", text);
  }

  test::TempFolder folder_;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(PortNamesTest, WithoutSettingsComNIsTheNMinusFirstSerialDevice) {
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(3), "/dev/ttyS2");
  EXPECT_EQ(SerialDevicePath(12), "/dev/ttyS11");
}

TEST_F(PortNamesTest, ThePortsFileNamesDevicesLineByLine) {
  const std::filesystem::path config = folder_ / "home" / ".config";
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

}  // namespace
}  // namespace quillon
