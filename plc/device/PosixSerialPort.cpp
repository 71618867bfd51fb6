#include "PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "SerialLine.h"

namespace quillon {

namespace {

// Milliseconds from now to `deadline` for poll, rounded up so that poll never returns before
// the deadline; 0 when it has passed.
int MillisecondsUntil(SerialPort::Clock::time_point deadline) {
  const auto left = deadline - SerialPort::Clock::now();
  if (left <= SerialPort::Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(milliseconds, 60000));
}

// Waits until the descriptor is ready for `events`, an error or hang-up is reported, or the
// deadline passes. Returns the reported events, 0 on the deadline.
short WaitFor(int descriptor, short events, SerialPort::Clock::time_point deadline) {
  for (;;) {
    pollfd entry{descriptor, events, 0};
    const int timeout = MillisecondsUntil(deadline);
    const int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return entry.revents;
    if (ready < 0 && errno != EINTR) return POLLERR;
    if (ready == 0 && SerialPort::Clock::now() >= deadline) return 0;
  }
}

bool GoneError(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF; }

}  // namespace

SerialPort::OpenResult PosixSerialPort::Refuse(OpenResult result, int error) {
  error_ = error;
  Close();
  return result;
}

SerialPort::OpenResult PosixSerialPort::Open(const std::filesystem::path& device, std::uint32_t rate) {
  Close();
  error_ = 0;
  // O_NONBLOCK: opening a port never waits for a carrier; the descriptor stays non-blocking
  // and every wait goes through poll with a deadline.
  descriptor_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) {
    const int error = errno;
    switch (error) {
      case ENOENT:
      case ENOTDIR:
      case ENODEV:
      case ENXIO:
      case EIO:  // a port node without hardware behind it
        return Refuse(OpenResult::kMissing, error);
      case EISDIR:
        return Refuse(OpenResult::kNotSerial, error);
      case EACCES:
      case EPERM:
      case EROFS:
        return Refuse(OpenResult::kNoPermission, error);
      case EBUSY:
        return Refuse(OpenResult::kBusy, error);
      default:
        return Refuse(OpenResult::kFailed, error);
    }
  }
  if (!IsTerminal(descriptor_)) return Refuse(OpenResult::kNotSerial, ENOTTY);

  // Two locks: flock keeps out every program that asks for it (a privileged user too), the
  // terminal's exclusive mode every unprivileged program that opens the device.
  if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    return Refuse(error == EWOULDBLOCK ? OpenResult::kBusy : OpenResult::kFailed, error);
  }
  if (const int error = SetTerminalExclusive(descriptor_, true); error != 0) return Refuse(OpenResult::kFailed, error);
  exclusive_ = true;

  before_ = SaveLineSettings(descriptor_);
  switch (ConfigureRawLine(descriptor_, rate)) {
    case LineResult::kDone:
      break;
    case LineResult::kNotSerial:
      return Refuse(OpenResult::kNotSerial, ENOTTY);
    case LineResult::kRateUnsupported:
      return Refuse(OpenResult::kRateUnsupported, EINVAL);
    case LineResult::kFailed:
      return Refuse(GoneError(errno) ? OpenResult::kMissing : OpenResult::kFailed, errno);
  }
  DiscardTerminalInput(descriptor_);
  return OpenResult::kOpened;
}

void PosixSerialPort::Close() {
  if (descriptor_ < 0) return;
  // The line settings and the exclusive mode belong to the device, not to this descriptor: on a
  // device that others keep open (a pseudo-terminal) they would outlive the close.
  if (before_) RestoreLineSettings(descriptor_, *before_);
  before_.reset();
  if (exclusive_) SetTerminalExclusive(descriptor_, false);
  exclusive_ = false;
  ::close(descriptor_);
  descriptor_ = -1;
}

void PosixSerialPort::DiscardInput() {
  if (descriptor_ >= 0) DiscardTerminalInput(descriptor_);
}

SerialPort::IoResult PosixSerialPort::Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  if (descriptor_ < 0) return IoResult::kGone;
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return GoneError(errno) ? IoResult::kGone : IoResult::kTimedOut;
    }
    const short events = WaitFor(descriptor_, POLLOUT, deadline);
    if (events == 0) return IoResult::kTimedOut;
    if ((events & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (events & POLLOUT) == 0) return IoResult::kGone;
  }
  return IoResult::kDone;
}

SerialPort::IoResult PosixSerialPort::Read(std::vector<std::uint8_t>& into, Clock::time_point deadline) {
  if (descriptor_ < 0) return IoResult::kGone;
  std::uint8_t buffer[1024];
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got > 0) {
      into.insert(into.end(), buffer, buffer + got);
      return IoResult::kDone;
    }
    // A terminal reads 0 bytes in non-blocking raw mode both when nothing has arrived and after
    // a hang-up; poll tells the two apart.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::kGone;
    const short events = WaitFor(descriptor_, POLLIN, deadline);
    if (events == 0) return IoResult::kTimedOut;
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // Bytes that arrived before the hang-up are still delivered.
      const ssize_t last = ::read(descriptor_, buffer, sizeof buffer);
      if (last > 0) {
        into.insert(into.end(), buffer, buffer + last);
        return IoResult::kDone;
      }
      return IoResult::kGone;
    }
  }
}

std::unique_ptr<SerialPort> CreateSerialPort() { return std::make_unique<PosixSerialPort>(); }

}  // namespace quillon
