// Line settings through the kernel's terminal interface. On Linux this file speaks termios2
// directly (its structures clash with those of <termios.h>, so nothing else of the terminal
// headers is included here); elsewhere it uses termios with the standard rates.
#include "SerialLine.h"

#include <cerrno>
#include <cstdlib>

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>
// ioctl is declared by hand so that the kernel's asm headers are the only source of terminal
// structures here.
extern "C" int ioctl(int descriptor, unsigned long request, ...);
#else
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace quillon {

namespace {

// A rate the device runs at is close enough when it is within 3% of the one asked for: a UART
// receiver tolerates that much.
bool CloseEnough(std::uint32_t actual, std::uint32_t wanted) {
  // The difference is taken in long long so that subtracting two 32-bit rates cannot wrap. For
  // example, with wanted 250000, an actual 257500 gives 7500, and 750000 <= 750000 passes, while
  // 257501 fails.
  const long long difference = std::llabs(static_cast<long long>(actual) - static_cast<long long>(wanted));
  return difference * 100 <= static_cast<long long>(wanted) * 3;
}

#if !defined(__linux__)
// Only exact matches count, so a rate such as 250000 returns false, and ConfigureRawLine reports
// kRateUnsupported before touching the line.
bool StandardRate(std::uint32_t rate, speed_t& speed) {
  struct Entry {
    std::uint32_t rate;
    speed_t speed;
  };
  static const Entry kRates[] = {
      {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
#ifdef B230400
      {230400, B230400},
#endif
  };
  for (const Entry& entry : kRates) {
    if (entry.rate == rate) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}
#endif

}  // namespace

#if defined(__linux__)

// Any descriptor on which TCGETS2 succeeds counts, pseudo-terminals included.
bool IsTerminal(int descriptor) {
  struct termios2 settings {};
  return ioctl(descriptor, TCGETS2, &settings) == 0;
}

LineResult ConfigureRawLine(int descriptor, std::uint32_t rate) {
  struct termios2 settings {};
  // Only ENOTTY means a non-terminal; a bad or closed descriptor gives kFailed.
  if (ioctl(descriptor, TCGETS2, &settings) != 0) return errno == ENOTTY ? LineResult::kNotSerial : LineResult::kFailed;
  // This drops break handling, CR/LF translation, stripping, software flow control and parity
  // checking, so each byte arrives as it was sent.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                             IXANY | IUCLC | IMAXBEL | INPCK);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CBAUD and CIBAUD are cleared so that BOTHER in the output field and in the input field
  // (shifted by IBSHIFT) makes the kernel take c_ospeed and c_ispeed as literal rates.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CMSPAR | CBAUD | CIBAUD);
  settings.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = rate;
  settings.c_ospeed = rate;
  // With VMIN and VTIME both 0, a read returns at once with whatever has arrived, possibly
  // nothing.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (ioctl(descriptor, TCSETS2, &settings) != 0) {
    return errno == EINVAL ? LineResult::kRateUnsupported : LineResult::kFailed;
  }
  // The settings are read back because a driver may accept the call and round to a rate its
  // divisor allows. More than 3% off in either direction gives kRateUnsupported, though the line
  // has already been changed.
  struct termios2 actual {};
  if (ioctl(descriptor, TCGETS2, &actual) != 0) return LineResult::kFailed;
  if (!CloseEnough(actual.c_ospeed, rate) || !CloseEnough(actual.c_ispeed, rate)) return LineResult::kRateUnsupported;
  return LineResult::kDone;
}

int SetTerminalExclusive(int descriptor, bool exclusive) {
  return ioctl(descriptor, exclusive ? TIOCEXCL : TIOCNXCL) == 0 ? 0 : errno;
}

void DiscardTerminalInput(int descriptor) { ioctl(descriptor, TCFLSH, TCIFLUSH); }

struct LineSettings {
  struct termios2 settings;
};

// The record is allocated before the read, so on failure its deleter frees it as null is returned.
SavedLineSettings SaveLineSettings(int descriptor) {
  SavedLineSettings saved(new LineSettings{});
  if (ioctl(descriptor, TCGETS2, &saved->settings) != 0) return nullptr;
  return saved;
}

// The settings apply at once, with no wait for pending output to drain.
int RestoreLineSettings(int descriptor, const LineSettings& saved) {
  return ioctl(descriptor, TCSETS2, &saved.settings) == 0 ? 0 : errno;
}

#else

bool IsTerminal(int descriptor) {
  struct termios settings {};
  return tcgetattr(descriptor, &settings) == 0;
}

LineResult ConfigureRawLine(int descriptor, std::uint32_t rate) {
  struct termios settings {};
  if (tcgetattr(descriptor, &settings) != 0) return errno == ENOTTY ? LineResult::kNotSerial : LineResult::kFailed;
  speed_t speed = 0;
  // This check comes after tcgetattr, so a non-terminal reports kNotSerial whatever the rate.
  if (!StandardRate(rate, speed)) return LineResult::kRateUnsupported;
  cfmakeraw(&settings);
  // On top of cfmakeraw, software flow control and parity checking are cleared here, and 8N1 with
  // the receiver on is set below.
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
  settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0) return LineResult::kRateUnsupported;
  // There is no readback here, because only standard B-constants reach the device.
  if (tcsetattr(descriptor, TCSANOW, &settings) != 0) {
    return errno == EINVAL ? LineResult::kRateUnsupported : LineResult::kFailed;
  }
  return LineResult::kDone;
}

int SetTerminalExclusive(int descriptor, bool exclusive) {
  return ioctl(descriptor, exclusive ? TIOCEXCL : TIOCNXCL) == 0 ? 0 : errno;
}

void DiscardTerminalInput(int descriptor) { tcflush(descriptor, TCIFLUSH); }

struct LineSettings {
  struct termios settings;
};

SavedLineSettings SaveLineSettings(int descriptor) {
  SavedLineSettings saved(new LineSettings{});
  if (tcgetattr(descriptor, &saved->settings) != 0) return nullptr;
  return saved;
}

int RestoreLineSettings(int descriptor, const LineSettings& saved) {
  return tcsetattr(descriptor, TCSANOW, &saved.settings) == 0 ? 0 : errno;
}

#endif

// The deleter is defined out of line because LineSettings is complete only in this file, and its
// member differs per platform.
void LineSettingsDeleter::operator()(LineSettings* settings) const { delete settings; }

}  // namespace quillon
