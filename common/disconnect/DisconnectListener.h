#pragma once
// The debugger's side of the disconnect request: a socket of its own in the user's socket
// folder, on which a loader asks the debugger to let go of the serial port.
//
// Two ways to run it:
//  - from an event loop: watch Descriptor() for reading (a QSocketNotifier, poll) and call
//    Poll() whenever it is readable; the handler then runs on the event loop's thread;
//  - on a thread of its own: Serve() on that thread until another thread calls Stop(); the
//    handler then runs on the serving thread and has to wait itself for the work it hands to
//    other threads (for example with a blocking queued call into the dialog's thread).
// In both, the answer goes back only after the handler has returned, so a handler that
// disconnects and closes the port before it returns frees the port for the loader.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "DisconnectChannel.h"

namespace quillon {

#ifdef _WIN32
using NativeSocket = unsigned long long;  // a SOCKET or HANDLE of the Windows variant
inline constexpr NativeSocket kNoSocket = ~NativeSocket{0};
#else
using NativeSocket = int;  // a file descriptor
inline constexpr NativeSocket kNoSocket = -1;
#endif

class DisconnectListener {
 public:
  // Runs for every request from a program of this user; the request is answered when it returns.
  using Handler = std::function<void()>;

  // Creates the socket folder when needed and starts listening on a new socket in it. Check
  // IsOpen(): a listener that could not open answers nothing, and Error() says why.
  explicit DisconnectListener(Handler handler);
  // Closes the socket and removes its name from the folder.
  ~DisconnectListener();
  DisconnectListener(const DisconnectListener&) = delete;
  DisconnectListener& operator=(const DisconnectListener&) = delete;

  bool IsOpen() const { return listening_ != kNoSocket; }
  const std::string& Error() const { return error_; }
  const std::filesystem::path& SocketPath() const { return path_; }

  // The listening socket: readable when a loader has connected. Never read it directly.
  NativeSocket Descriptor() const { return listening_; }

  // Handles every connection that is waiting, without waiting for new ones: the peer must be
  // a process of this user and must send the request (within a second of connecting); the
  // handler runs and the request is answered. Other connections are closed unanswered. Returns
  // how many requests were answered.
  int Poll();

  // Handles requests as they come until Stop() is called; returns at once when Stop() came
  // before. Serve() and Poll() must not run at the same time.
  void Serve();
  // Makes Serve() return; may be called from any thread, also from the handler.
  void Stop();

 private:
  Handler handler_;
  NativeSocket listening_ = kNoSocket;
  NativeSocket wakeRead_ = kNoSocket;  // Stop() writes into the wake pipe, Serve() watches it
  NativeSocket wakeWrite_ = kNoSocket;
  std::atomic<bool> stop_{false};
  std::filesystem::path path_;
  unsigned long long device_ = 0, inode_ = 0;  // identity of our socket's name in the folder
  std::string error_;
};

}  // namespace quillon
