// plc-sim: a virtual controller on a pseudo-terminal (or on a given terminal device) that speaks
// the serial protocol, so that the loader, the debugger and plc-run reach it as they reach a
// controller on a COM port. It runs the same virtual machine as the library's emulator.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AnswerFaults.h"
#include "PosixSerialPort.h"
#include "ProgramStore.h"
#include "Protocol.h"
#include "SerialLine.h"
#include "VirtualController.h"
#include "WideText.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A frame whose bytes stop coming for this long is given up, so that a damaged length can never
// keep the receiver waiting for the next request.
constexpr std::chrono::milliseconds kFrameGap{50};

const char kUsage[] =
    "usage: plc-sim [options]\n"
    "  A virtual controller on a new pseudo-terminal; prints the path of the terminal's device end\n"
    "  on the first line of its output and serves the controller's serial protocol there until\n"
    "  SIGINT or SIGTERM.\n"
    "  --link PATH          also make PATH a symbolic link to the device (removed at the end)\n"
    "  --tty PATH           serve on this terminal device instead of a pseudo-terminal\n"
    "  --rate R             line rate (default 250000)\n"
    "  --program FILE       keep the program in FILE (read at start, replaced by every load);\n"
    "                       without it the program lives in memory only\n"
    "  --date DD.MM.YY      firmware date (default 20.11.25)\n"
    "  --inputs N           number of inputs, 0-255 (default 120)\n"
    "  --outputs N          number of outputs, 0-255 (default 120)\n"
    "  --timers N           number of timers, 0-255 (default 32)\n"
    "  --code-size N        code memory in bytes, 1-65535 (default 8192)\n"
    "  --cycle MS           program cycle while it runs on its own (default 100)\n"
    "  faults, for tests (answers are counted from 1, repeated ones included):\n"
    "  --drop-every K       do not send every K-th answer\n"
    "  --corrupt-every K    damage one byte of every K-th answer\n"
    "  --noise-every K      send noise before every K-th answer\n"
    "  --stall-at N         from the N-th request on, answer nothing (prints \"stalled\")\n";

struct Options {
  std::filesystem::path link;
  std::filesystem::path tty;
  unsigned rate = 250000;
  std::filesystem::path program;
  ControllerSettings settings;
  unsigned cycle = 100;
  FaultSettings faults;
  unsigned stallAt = 0;
};

bool ParseUnsigned(std::string_view text, unsigned low, unsigned high, unsigned& value) {
  unsigned parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool ParseDate(std::string_view text, std::array<std::uint8_t, 3>& date) {
  for (std::size_t part = 0; part < 3; ++part) {
    const std::size_t dot = part < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    unsigned value = 0;
    if (!ParseUnsigned(text.substr(0, dot), 0, 255, value)) return false;
    date[part] = static_cast<std::uint8_t>(value);
    text = part < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& message) {
  struct Numeric {
    std::string_view name;
    unsigned low, high;
    unsigned* value;
  };
  unsigned inputs = options.settings.inputs, outputs = options.settings.outputs, timers = options.settings.timers,
           codeSize = options.settings.codeSize;
  const Numeric numerics[] = {
      {"--rate", 1, 4000000, &options.rate},          {"--inputs", 0, 255, &inputs},
      {"--outputs", 0, 255, &outputs},                {"--timers", 0, 255, &timers},
      {"--code-size", 1, 65535, &codeSize},           {"--cycle", 1, 60000, &options.cycle},
      {"--drop-every", 1, 1000000, &options.faults.dropEvery},
      {"--corrupt-every", 1, 1000000, &options.faults.corruptEvery},
      {"--noise-every", 1, 1000000, &options.faults.noiseEvery},
      {"--stall-at", 1, 1000000, &options.stallAt},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const Numeric* numeric = nullptr;
    for (const Numeric& n : numerics) {
      if (arg == n.name) numeric = &n;
    }
    if (numeric != nullptr) {
      if (!hasValue || !ParseUnsigned(argv[++i], numeric->low, numeric->high, *numeric->value)) {
        message = std::string(arg) + " takes a number from " + std::to_string(numeric->low) + " to " +
                  std::to_string(numeric->high);
        return false;
      }
    } else if (arg == "--link" && hasValue) {
      options.link = argv[++i];
    } else if (arg == "--tty" && hasValue) {
      options.tty = argv[++i];
    } else if (arg == "--program" && hasValue) {
      options.program = argv[++i];
    } else if (arg == "--date" && hasValue) {
      if (!ParseDate(argv[++i], options.settings.date)) {
        message = "--date takes DD.MM.YY, three numbers from 0 to 255";
        return false;
      }
    } else {
      message = "unknown option or missing value: " + std::string(arg);
      return false;
    }
  }
  options.settings.inputs = static_cast<std::uint8_t>(inputs);
  options.settings.outputs = static_cast<std::uint8_t>(outputs);
  options.settings.timers = static_cast<std::uint8_t>(timers);
  options.settings.codeSize = static_cast<std::uint16_t>(codeSize);
  return true;
}

volatile sig_atomic_t stopRequested = 0;

void OnStopSignal(int) { stopRequested = 1; }

// The signals that end plc-sim are blocked except while it waits in ppoll, so that none can slip
// in between looking at the flag and waiting.
sigset_t PrepareSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGHUP);
  return waiting;
}

// The pseudo-terminal: the controller's end (the master, read and written here) and the device
// end that programs open. plc-sim keeps the device end open as well, so that the line settings
// stay and the master never sees a hang-up between two clients.
struct PseudoTerminal {
  int master = -1;
  int device = -1;
  std::string path;

  ~PseudoTerminal() {
    if (device >= 0) ::close(device);
    if (master >= 0) ::close(master);
  }

  bool Open(unsigned rate, std::string& message) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      message = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    char name[256];
    if (::ptsname_r(master, name, sizeof name) != 0) {
      message = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    path = name;
    device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device < 0) {
      message = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    // Raw from the start: a terminal in its usual mode would echo every answer back.
    if (ConfigureRawLine(device, rate) != LineResult::kDone) {
      message = "cannot set up " + path;
      return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
};

// The symbolic link of --link, removed at the end if it still points at the device.
class DeviceLink {
 public:
  ~DeviceLink() {
    if (link_.empty()) return;
    std::error_code code;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link_, code)) &&
        std::filesystem::read_symlink(link_, code) == target_) {
      std::filesystem::remove(link_, code);
    }
  }

  bool Place(const std::filesystem::path& link, const std::filesystem::path& target, std::string& message) {
    std::error_code code;
    const auto status = std::filesystem::symlink_status(link, code);
    if (std::filesystem::exists(status)) {
      if (!std::filesystem::is_symlink(status)) {
        message = "will not replace " + link.string() + ": it is not a symbolic link";
        return false;
      }
      std::filesystem::remove(link, code);
    }
    std::filesystem::create_symlink(target, link, code);
    if (code) {
      message = "cannot make the link " + link.string() + ": " + code.message();
      return false;
    }
    link_ = link;
    target_ = target;
    return true;
  }

 private:
  std::filesystem::path link_;
  std::filesystem::path target_;
};

// Writes an answer, waiting at most a second for room on the line; what does not fit in that
// time is lost, as on a line nobody reads.
void Send(int descriptor, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd entry{descriptor, POLLOUT, 0};
    ::poll(&entry, 1, static_cast<int>(left));
  }
}

class Server {
 public:
  Server(int descriptor, bool hangUpEnds, const Options& options, VirtualController& controller)
      : descriptor_(descriptor), hangUpEnds_(hangUpEnds), options_(options), controller_(controller),
        faults_(options.faults) {}

  int Run(const sigset_t& waiting) {
    Clock::time_point nextCycle = Clock::now() + Cycle();
    bool wasRunning = controller_.Running();
    while (stopRequested == 0) {
      const Clock::time_point now = Clock::now();
      if (controller_.Running() && !wasRunning) nextCycle = now + Cycle();
      wasRunning = controller_.Running();

      std::optional<Clock::time_point> wake;
      if (controller_.Running()) wake = nextCycle;
      if (reader_.Pending() && (!wake || lastByte_ + kFrameGap < *wake)) wake = lastByte_ + kFrameGap;
      timespec timeout{};
      timespec* limit = nullptr;
      if (wake) {
        const auto left = std::max(Clock::duration::zero(), *wake - now);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        limit = &timeout;
      }

      pollfd entry{descriptor_, POLLIN, 0};
      const int ready = ::ppoll(&entry, 1, limit, &waiting);
      if (ready < 0 && errno != EINTR) {
        std::cerr << "plc-sim: waiting failed: " << std::strerror(errno) << '\n';
        return kExitFailed;
      }
      if (ready > 0) {
        if ((entry.revents & POLLIN) != 0 && !Receive()) return kExitFailed;
        if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
          if (hangUpEnds_) {
            std::cerr << "plc-sim: the line hung up\n";
            return kExitFailed;
          }
          // Nobody holds the other end: wait a little instead of spinning.
          ::usleep(20000);
        }
      }

      if (reader_.Pending() && Clock::now() >= lastByte_ + kFrameGap) {
        reader_.DropPartial();
        Serve();
      }
      if (controller_.Running() && Clock::now() >= nextCycle) {
        controller_.RunCycle();
        nextCycle += Cycle();
        if (nextCycle < Clock::now()) nextCycle = Clock::now() + Cycle();
      }
    }
    return kExitDone;
  }

 private:
  Clock::duration Cycle() const { return std::chrono::milliseconds(options_.cycle); }

  bool Receive() {
    std::uint8_t buffer[4096];
    for (;;) {
      const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
      if (got > 0) {
        lastByte_ = Clock::now();
        if (!stalled_) reader_.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // A terminal in raw mode reads 0 bytes when nothing is waiting; a hang-up shows in poll.
      if (got == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (hangUpEnds_) {
        std::cerr << "plc-sim: reading the line failed: " << std::strerror(errno) << '\n';
        return false;
      }
      ::usleep(20000);
      break;
    }
    Serve();
    return true;
  }

  void Serve() {
    protocol::Frame frame;
    while (!stalled_ && reader_.Next(frame)) {
      ++requests_;
      if (options_.stallAt != 0 && requests_ >= options_.stallAt) {
        stalled_ = true;
        reader_.Clear();
        std::cout << "stalled" << std::endl;
        return;
      }
      Send(descriptor_, faults_.Apply(controller_.Handle(frame)));
    }
  }

  int descriptor_;
  bool hangUpEnds_;
  const Options& options_;
  VirtualController& controller_;
  AnswerFaults faults_;
  protocol::FrameReader reader_;
  Clock::time_point lastByte_ = Clock::now();
  unsigned requests_ = 0;
  bool stalled_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string message;
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return kExitDone;
  }
  if (!ParseOptions(argc, argv, options, message)) {
    std::cerr << "plc-sim: " << message << '\n' << kUsage;
    return kExitUsage;
  }
  const sigset_t waiting = PrepareSignals();

  // The program memory: a file like a controller's flash, or memory only.
  std::optional<ProgramStore> store;
  std::vector<std::uint8_t> program;
  if (!options.program.empty()) {
    store.emplace(options.program);
    std::wstring error;
    if (!store->Load(program, error)) {
      std::cerr << "plc-sim: " << ToUtf8(error) << '\n';
      return kExitFailed;
    }
    if (!ControllerCore::Fits(program, options.settings.codeSize)) {
      std::cerr << "plc-sim: the program in " << options.program.string() << " is larger than the code memory ("
                << options.settings.codeSize << " bytes)\n";
      return kExitFailed;
    }
  }
  VirtualController controller(options.settings, std::move(program), [&store](std::span<const std::uint8_t> image) {
    if (!store) return true;
    std::wstring error;
    if (store->Save(image, error)) return true;
    std::cerr << "plc-sim: " << ToUtf8(error) << '\n';
    return false;
  });

  PseudoTerminal terminal;
  PosixSerialPort port;
  int descriptor = -1;
  std::string path;
  if (!options.tty.empty()) {
    if (port.Open(options.tty, options.rate) != SerialPort::OpenResult::kOpened) {
      std::cerr << "plc-sim: cannot open " << options.tty.string() << " at " << options.rate << " baud: "
                << std::strerror(port.SystemError()) << '\n';
      return kExitFailed;
    }
    descriptor = port.Descriptor();
    path = options.tty.string();
  } else {
    if (!terminal.Open(options.rate, message)) {
      std::cerr << "plc-sim: " << message << '\n';
      return kExitFailed;
    }
    descriptor = terminal.master;
    path = terminal.path;
  }

  DeviceLink link;
  if (!options.link.empty() && !link.Place(options.link, path, message)) {
    std::cerr << "plc-sim: " << message << '\n';
    return kExitFailed;
  }
  // The path is printed once everything is in place: a program that waits for this line can
  // open the device at once.
  std::cout << path << std::endl;

  Server server(descriptor, !options.tty.empty(), options, controller);
  return server.Run(waiting);
}
