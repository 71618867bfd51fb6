// The POSIX serial port leaves a terminal device as it found it: its line settings belong to the
// device and outlive the port's descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "PosixSerialPort.h"

namespace quillon {
namespace {

// A pseudo-terminal whose device end the test holds too, as a shell holds its terminal.
struct Terminal {
  int master = -1;
  int device = -1;
  std::string path;

  Terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[256];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
      return;
    }
    path = name;
    device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Terminal() {
    if (device >= 0) ::close(device);
    if (master >= 0) ::close(master);
  }
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetospeed(&a) == cfgetospeed(&b) &&
         cfgetispeed(&a) == cfgetispeed(&b);
}

TEST(PortSettingsTest, ClosingPutsBackTheSettingsTheDeviceHadBefore) {
  Terminal terminal;
  ASSERT_GE(terminal.device, 0) << std::strerror(errno);
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.device, &before), 0);
  before.c_lflag |= ICANON | ECHO | ISIG;  // a shell's line: cooked, echoing, at 9600 baud
  before.c_oflag |= OPOST;
  cfsetispeed(&before, B9600);
  cfsetospeed(&before, B9600);
  ASSERT_EQ(::tcsetattr(terminal.device, TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(terminal.device, &before), 0);

  for (const bool explicitClose : {true, false}) {
    SCOPED_TRACE(explicitClose ? "Close" : "destroyed");
    {
      PosixSerialPort port;
      ASSERT_EQ(port.Open(terminal.path, 250000), SerialPort::OpenResult::kOpened);
      termios raw{};
      ASSERT_EQ(::tcgetattr(terminal.device, &raw), 0);
      EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "raw while the port holds it";
      if (explicitClose) port.Close();
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.device, &after), 0);
    EXPECT_TRUE(SameSettings(after, before));
  }
}

}  // namespace
}  // namespace quillon
