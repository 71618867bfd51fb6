// disconnect-listener: a program that holds a controller's COM port the way the debugger does
// and lets go of it when a loader sends the disconnect request. Windows only: it owns the
// listener's hidden top-level window, and the request is answered only after the port is
// closed.
//
//   disconnect-listener PORT [RATE]
// Connects to the controller on COM port PORT (rate 250000 by default), prints "holding COMn",
// and waits for the request; then closes the connection, prints "released" and ends with 0.
// Ends with 1 when the connection fails or no request comes within a minute.
#include <windows.h>

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "ControllerLibrary.h"
#include "DisconnectListener.h"
#include "WideText.h"

int main(int argc, char** argv) {
  using namespace quillon;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: disconnect-listener PORT [RATE]\n";
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int rate = argc == 3 ? std::atoi(argv[2]) : 250000;

  ControllerLibrary library;
  ControllerRecord record;
  if (library.Connect(record, 1, port, rate) == 0) {
    std::cerr << "disconnect-listener: " << ToUtf8(library.LastErrorText(record, 100)) << "\n";
    return 1;
  }

  bool released = false;
  DisconnectListener listener([&] {
    if (released) return;
    library.Close(record);
    released = true;
    std::cout << "released" << std::endl;
    // Served on this thread: ends Serve() once the answer has gone back.
    listener.Stop();
  });
  if (!listener.IsOpen()) {
    std::cerr << "disconnect-listener: " << listener.Error() << "\n";
    library.Close(record);
    return 1;
  }
  std::cout << "holding COM" << port << std::endl;

  // Nobody asks a test's listener forever.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread limit([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, std::chrono::minutes(1), [&] { return done; })) listener.Stop();
  });
  listener.Serve();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  limit.join();
  if (!released) {
    std::cerr << "disconnect-listener: no disconnect request came\n";
    library.Close(record);
    return 1;
  }
  return 0;
}
