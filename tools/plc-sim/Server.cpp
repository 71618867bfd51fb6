/*
 * Runs plc-sim's single-threaded loop. Server::Run works out the next wake-up from the program
 * cycle and from the gap deadline of an unfinished frame. It then waits in ppoll on the line and
 * on whatever ModbusServer appends, and lets the Modbus server handle its ready sockets. Bytes
 * from the line go into the FrameReader, and each complete frame is answered through the
 * controller, the fault injector and Send. A scan runs whenever the cycle is due. PrepareSignals
 * has to come before Serve, because the mask it returns is the only time the stop signals are
 * unblocked.
 */
#include "Server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>
#include <vector>

#include "AnswerFaults.h"
#include "ModbusServer.h"
#include "Protocol.h"
#include "Terminal.h"
#include "Translation.h"

namespace quillon::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A frame whose bytes stop coming for this long is given up, so that a damaged length can never
// keep the receiver waiting for the next request.
constexpr std::chrono::milliseconds kFrameGap{50};

// Written only by the signal handler and read at the head of each loop pass, hence volatile
// sig_atomic_t.
volatile sig_atomic_t stopRequested = 0;

void OnStopSignal(int) { stopRequested = 1; }

class Server {
 public:
  Server(int descriptor, bool hangUpEnds, const Options& options, VirtualController& controller, ModbusServer* modbus)
      : descriptor_(descriptor), hangUpEnds_(hangUpEnds), options_(options), controller_(controller), modbus_(modbus),
        faults_(options.faults) {}

  int Run(const sigset_t& waiting) {
    Clock::time_point nextCycle = Clock::now() + Cycle();
    bool wasRunning = controller_.Running();
    while (stopRequested == 0) {
      const Clock::time_point now = Clock::now();
      // When the program has just started running, for example after a Close, the first scan comes
      // one whole cycle from now rather than at a stale deadline that would fire at once.
      if (controller_.Running() && !wasRunning) nextCycle = now + Cycle();
      wasRunning = controller_.Running();

      std::optional<Clock::time_point> wake;
      if (controller_.Running()) wake = nextCycle;
      // An unfinished frame caps the wait at kFrameGap after its last byte, and the earlier of the
      // two deadlines wins. For example, with a scan due in 100 ms and the last byte 10 ms ago,
      // the loop wakes in 40 ms.
      if (reader_.Pending() && (!wake || lastByte_ + kFrameGap < *wake)) wake = lastByte_ + kFrameGap;
      timespec timeout{};
      timespec* limit = nullptr;
      if (wake) {
        // A deadline already past gives a zero timeout, so ppoll returns at once. With no deadline
        // the limit stays null and ppoll waits until something arrives.
        const auto left = std::max(Clock::duration::zero(), *wake - now);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        limit = &timeout;
      }

      // Rebuilt on every pass with the line always first, which is why the Modbus server receives
      // the entries from index 1 onward.
      entries_.assign(1, pollfd{descriptor_, POLLIN, 0});
      if (modbus_ != nullptr) modbus_->Watch(entries_);
      const int ready = ::ppoll(entries_.data(), entries_.size(), limit, &waiting);
      // EINTR means a stop signal arrived during the wait; the loop head then sees the flag.
      if (ready < 0 && errno != EINTR) {
        std::cerr << "plc-sim: " << tools::Fill(tools::Tr("waiting failed: %1"), {std::strerror(errno)}) << '\n';
        return kExitFailed;
      }
      if (ready > 0) {
        if (modbus_ != nullptr) modbus_->Serve(std::span<const pollfd>(entries_).subspan(1));
        const pollfd& entry = entries_.front();
        if ((entry.revents & POLLIN) != 0 && !Receive()) return kExitFailed;
        // A hang-up on a pseudo-terminal repeats for as long as nobody holds the device end.
        if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
          if (hangUpEnds_) {
            std::cerr << "plc-sim: " << tools::Tr("the line hung up") << '\n';
            return kExitFailed;
          }
          // Nobody holds the other end: wait a little instead of spinning.
          ::usleep(20000);
        }
      }

      // A partial frame that has been silent for kFrameGap is dropped, and Serve then answers any
      // frame the reader still yields.
      if (reader_.Pending() && Clock::now() >= lastByte_ + kFrameGap) {
        reader_.DropPartial();
        Serve();
      }
      if (controller_.Running() && Clock::now() >= nextCycle) {
        controller_.RunCycle();
        // Adding the cycle keeps a steady period. If the loop fell behind by more than a period,
        // it restarts from now instead of running catch-up scans back to back: a 100 ms cycle due
        // at t=0 that ran at t=250 is next due at 350, not 100.
        nextCycle += Cycle();
        if (nextCycle < Clock::now()) nextCycle = Clock::now() + Cycle();
      }
    }
    return kExitDone;
  }

 private:
  Clock::duration Cycle() const { return std::chrono::milliseconds(options_.cycle); }

  // Drains the line until a read finds nothing. While stalled, the bytes are still read but thrown
  // away, so the line never fills up.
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
      // Any other read error ends a terminal device's loop; on a pseudo-terminal the loop pauses
      // 20 ms and carries on.
      if (hangUpEnds_) {
        std::cerr << "plc-sim: " << tools::Fill(tools::Tr("reading the line failed: %1"), {std::strerror(errno)}) << '\n';
        return false;
      }
      ::usleep(20000);
      break;
    }
    Serve();
    return true;
  }

  // Requests are counted from 1. With stallAt 3, two requests are answered and the third is not;
  // the reader is emptied, and nothing more is answered. std::endl flushes "stalled" at once.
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
  ModbusServer* modbus_;
  AnswerFaults faults_;
  std::vector<pollfd> entries_;
  protocol::FrameReader reader_;
  Clock::time_point lastByte_ = Clock::now();
  unsigned requests_ = 0;
  bool stalled_ = false;
};

}  // namespace

// The signals that end plc-sim are blocked except while it waits in ppoll, so that none can slip
// in between looking at the flag and waiting.
sigset_t PrepareSignals() {
  // sa_flags stays zero, and ignoring SIGPIPE makes a write to a closed peer return an error
  // instead of ending the process.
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
  // The old mask comes back in `waiting`; with the three signals taken out of it, it becomes the
  // mask ppoll waits with.
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGHUP);
  return waiting;
}

int Serve(int descriptor, bool hangUpEnds, const Options& options, VirtualController& controller,
          ModbusServer* modbus, const sigset_t& waiting) {
  Server server(descriptor, hangUpEnds, options, controller, modbus);
  return server.Run(waiting);
}

}  // namespace quillon::sim
