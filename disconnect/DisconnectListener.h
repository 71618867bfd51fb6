#pragma once
// The debugger's side of the disconnect request: a socket of its own in the user's socket
// folder (on Windows, a hidden top-level window), on which a loader asks the debugger to let go
// of the serial port.
//
// Two ways to run it:
//  - from an event loop: watch Descriptor() for reading (a QSocketNotifier, poll) and call
//    Poll() whenever it is readable; the handler then runs on the event loop's thread;
//  - on a thread of its own: Serve() on that thread until another thread calls Stop(); the
//    handler then runs on the serving thread and has to wait itself for the work it hands to
//    other threads (for example with a blocking queued call into the dialog's thread).
// In both, the answer goes back only after the handler has returned, so a handler that
// disconnects and closes the port before it returns frees the port for the loader.
//
// On Windows the request is a message sent to the listener's window, which belongs to the
// thread that created the listener; that thread also runs Poll() and Serve() and destroys the
// listener. From an event loop there is nothing to watch: a thread that runs a Windows message
// loop (a Qt dialog's thread does) dispatches the request to the window, and the handler runs
// inside its window procedure, on that thread, before the loader's send returns.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "DisconnectChannel.h"

namespace quillon {

#ifndef _WIN32
using NativeSocket = int;  // a file descriptor
inline constexpr NativeSocket kNoSocket = -1;
#endif

class DisconnectListener {
 public:
  // Runs for every request from a program of this user; the request is answered when it returns.
  using Handler = std::function<void()>;

  // Creates the socket folder when needed and starts listening on a new socket in it (on
  // Windows: registers the message and creates the hidden window). Check IsOpen(): a listener
  // that could not open answers nothing, and Error() says why.
  explicit DisconnectListener(Handler handler);
  // Closes the socket and removes its name from the folder (on Windows: destroys the window).
  ~DisconnectListener();
  DisconnectListener(const DisconnectListener&) = delete;
  DisconnectListener& operator=(const DisconnectListener&) = delete;

#ifdef _WIN32
  bool IsOpen() const { return window_ != nullptr; }
#else
  bool IsOpen() const { return listening_ != kNoSocket; }
#endif
  const std::string& Error() const { return error_; }

#ifdef _WIN32
  // The hidden window (an HWND) that receives the request.
  void* Window() const { return window_; }
#else
  const std::filesystem::path& SocketPath() const { return path_; }

  // The listening socket: readable when a loader has connected. Never read it directly.
  NativeSocket Descriptor() const { return listening_; }
#endif

  // Handles every connection that is waiting, without waiting for new ones: the peer must be
  // a process of this user and must send the request (within a second of connecting); the
  // handler runs and the request is answered. Other connections are closed unanswered. Returns
  // how many requests were answered. On Windows: dispatches the messages that have arrived for
  // this thread.
  int Poll();

  // Handles requests as they come until Stop() is called; returns at once when Stop() came
  // before. Serve() and Poll() must not run at the same time.
  void Serve();
  // Makes Serve() return; may be called from any thread, also from the handler.
  void Stop();

 private:
  Handler handler_;
  std::atomic<bool> stop_{false};
  std::string error_;
#ifdef _WIN32
  friend class DisconnectWindowClass;  // its window procedure runs the handler
  void* window_ = nullptr;    // HWND
  unsigned message_ = 0;      // the registered request
  unsigned long thread_ = 0;  // the thread that owns the window
  int answered_ = 0;          // requests answered so far
#else
  NativeSocket listening_ = kNoSocket;
  NativeSocket wakeRead_ = kNoSocket;  // Stop() writes into the wake pipe, Serve() watches it
  NativeSocket wakeWrite_ = kNoSocket;
  NativeSocket folder_ = kNoSocket;  // the folder of the socket, open while it listens
  std::filesystem::path path_;
  unsigned long long device_ = 0, inode_ = 0;  // identity of our socket's name in the folder
#endif
};

}  // namespace quillon
