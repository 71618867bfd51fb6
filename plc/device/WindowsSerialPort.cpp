#include "WindowsSerialPort.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>

namespace quillon {

namespace {

HANDLE Native(void* handle) { return static_cast<HANDLE>(handle); }

// Milliseconds from now to `deadline`, rounded up so that a transfer never ends before it; 0
// when it has passed. Capped below MAXDWORD, which has a meaning of its own in COMMTIMEOUTS.
DWORD MillisecondsUntil(SerialPort::Clock::time_point deadline) {
  const auto left = deadline - SerialPort::Clock::now();
  if (left <= SerialPort::Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::min<long long>(milliseconds, 60000));
}

// Errors after which the port is no use any more: the adapter was unplugged, or its driver
// gave up on it.
bool GoneError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:  // an unplugged USB adapter
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
      return true;
    default:
      return false;
  }
}

// The name of the object that marks `device` as held by one of our programs: the port's name
// without the device namespace, in capitals, so that \\.\COM3 and com3 are the same port.
std::wstring HoldName(const std::filesystem::path& device) {
  std::wstring port = device.native();
  for (const wchar_t* prefix : {L"\\\\.\\", L"\\\\?\\"}) {
    if (port.rfind(prefix, 0) == 0) port.erase(0, std::wcslen(prefix));
  }
  for (wchar_t& c : port) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c == L'\\') c = L'/';  // a backslash would name another namespace
  }
  return L"Global\\Quillon serial port " + port;
}

}  // namespace

SerialPort::OpenResult WindowsSerialPort::Refuse(OpenResult result, unsigned long error) {
  error_ = static_cast<int>(error);
  Close();
  return result;
}

bool WindowsSerialPort::SetTimeouts(unsigned long readInterval, unsigned long readTotal,
                                    unsigned long writeTotal) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = readInterval;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = readTotal;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = writeTotal;
  return SetCommTimeouts(Native(handle_), &timeouts) != FALSE;
}

SerialPort::OpenResult WindowsSerialPort::Open(const std::filesystem::path& device, std::uint32_t rate) {
  Close();
  error_ = 0;
  // Two holds, as on POSIX systems: the port opened without sharing, which a Windows port
  // driver refuses to a second opener in any program, and a named object that every program of
  // ours asks for first, for ports whose driver lets several programs in (Wine's, some virtual
  // port drivers). The object lives as long as a handle on it, so a program that ends, however
  // it ends, leaves nothing behind.
  hold_ = CreateEventW(nullptr, TRUE, FALSE, HoldName(device).c_str());
  if (hold_ == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    // "Access denied": the object of a program of another user.
    const DWORD error = hold_ == nullptr ? GetLastError() : ERROR_ALREADY_EXISTS;
    return Refuse(error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED ? OpenResult::kBusy
                                                                                : OpenResult::kFailed,
                  error);
  }
  HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_NETPATH:
      case ERROR_DEVICE_REMOVED:
      case ERROR_DEVICE_NOT_CONNECTED:
        return Refuse(OpenResult::kMissing, error);
      // Windows answers a port that another program holds with "access denied".
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        return Refuse(OpenResult::kBusy, error);
      default:
        return Refuse(OpenResult::kFailed, error);
    }
  }
  handle_ = handle;

  // A file or another device that is no communications port has no time-outs to ask for.
  COMMTIMEOUTS current{};
  if (!GetCommTimeouts(handle, &current)) return Refuse(OpenResult::kNotSerial, GetLastError());

  // The whole line is written afresh rather than changed from what GetCommState reports: the
  // settings a port was left with are none of our business, and a port whose driver cannot
  // describe its current rate (Wine's, on a terminal set to a rate outside the standard list)
  // could not be opened otherwise.
  // 8N1, binary, no flow control of any kind, nothing replaced or dropped, and no abort of the
  // transfers on a line error: a damaged byte is the protocol's to notice.
  DCB line{};
  line.DCBlength = sizeof line;
  line.BaudRate = rate;
  line.fBinary = TRUE;
  line.fParity = FALSE;
  line.ByteSize = 8;
  line.Parity = NOPARITY;
  line.StopBits = ONESTOPBIT;
  line.fOutxCtsFlow = FALSE;
  line.fOutxDsrFlow = FALSE;
  line.fDtrControl = DTR_CONTROL_ENABLE;
  line.fDsrSensitivity = FALSE;
  line.fTXContinueOnXoff = TRUE;
  line.fOutX = FALSE;
  line.fInX = FALSE;
  line.fErrorChar = FALSE;
  line.fNull = FALSE;
  line.fRtsControl = RTS_CONTROL_ENABLE;
  line.fAbortOnError = FALSE;
  // Unused without XON/XOFF, but a driver refuses a line whose two characters are the same.
  line.XonChar = 0x11;
  line.XoffChar = 0x13;
  line.XonLim = 2048;
  line.XoffLim = 512;
  if (!SetCommState(handle, &line)) {
    const DWORD error = GetLastError();
    // A driver refuses a rate it cannot run at as an invalid parameter.
    return Refuse(error == ERROR_INVALID_PARAMETER ? OpenResult::kRateUnsupported : OpenResult::kFailed, error);
  }
  if (!SetTimeouts(MAXDWORD, 0, 1)) return Refuse(OpenResult::kFailed, GetLastError());
  DiscardInput();
  return OpenResult::kOpened;
}

void WindowsSerialPort::Close() {
  if (handle_ != nullptr) CloseHandle(Native(handle_));
  handle_ = nullptr;
  if (hold_ != nullptr) CloseHandle(Native(hold_));
  hold_ = nullptr;
}

void WindowsSerialPort::DiscardInput() {
  if (handle_ == nullptr) return;
  PurgeComm(Native(handle_), PURGE_RXCLEAR);
  DWORD errors = 0;
  ClearCommError(Native(handle_), &errors, nullptr);
}

SerialPort::IoResult WindowsSerialPort::Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  if (handle_ == nullptr) return IoResult::kGone;
  while (!bytes.empty()) {
    const DWORD left = MillisecondsUntil(deadline);
    if (left == 0) return IoResult::kTimedOut;
    if (!SetTimeouts(MAXDWORD, 0, left)) return GoneError(GetLastError()) ? IoResult::kGone : IoResult::kTimedOut;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
    DWORD written = 0;
    if (!WriteFile(Native(handle_), bytes.data(), wanted, &written, nullptr)) {
      const DWORD error = GetLastError();
      if (GoneError(error)) return IoResult::kGone;
      DWORD errors = 0;
      ClearCommError(Native(handle_), &errors, nullptr);
      return IoResult::kTimedOut;
    }
    bytes = bytes.subspan(written);
  }
  return IoResult::kDone;
}

// Two reads: one that takes what has arrived without waiting, and, when nothing had, one that
// waits until the deadline for a single byte; after that byte whatever came with it is taken
// too. The single "return at the first byte" setting of COMMTIMEOUTS (interval and multiplier
// MAXDWORD) is not used: Wine's ports wait for the whole buffer or the total time-out with it.
SerialPort::IoResult WindowsSerialPort::Read(std::vector<std::uint8_t>& into, Clock::time_point deadline) {
  if (handle_ == nullptr) return IoResult::kGone;
  const std::size_t before = into.size();
  std::uint8_t buffer[1024];
  // Appends what one ReadFile of up to `wanted` bytes gives; false when the port is gone.
  const auto readSome = [&](DWORD wanted) {
    DWORD got = 0;
    if (!ReadFile(Native(handle_), buffer, wanted, &got, nullptr)) {
      if (GoneError(GetLastError())) return false;
      // A line error (framing, overrun) stops nothing here; clear it and go on.
      DWORD errors = 0;
      ClearCommError(Native(handle_), &errors, nullptr);
    }
    into.insert(into.end(), buffer, buffer + got);
    return true;
  };
  for (;;) {
    if (!SetTimeouts(MAXDWORD, 0, 1)) return GoneError(GetLastError()) ? IoResult::kGone : IoResult::kTimedOut;
    if (!readSome(sizeof buffer)) return IoResult::kGone;
    if (into.size() > before) return IoResult::kDone;

    const DWORD left = MillisecondsUntil(deadline);
    if (left == 0) return IoResult::kTimedOut;
    if (!SetTimeouts(0, left, 1)) return GoneError(GetLastError()) ? IoResult::kGone : IoResult::kTimedOut;
    if (!readSome(1)) return IoResult::kGone;
    if (into.size() > before) {
      if (SetTimeouts(MAXDWORD, 0, 1) && !readSome(sizeof buffer)) return IoResult::kGone;
      return IoResult::kDone;
    }
    if (Clock::now() >= deadline) return IoResult::kTimedOut;
  }
}

std::unique_ptr<SerialPort> CreateSerialPort() { return std::make_unique<WindowsSerialPort>(); }

}  // namespace quillon
