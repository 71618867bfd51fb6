#pragma once
// The channel between the loader and the debuggers of one user.
//
// On POSIX systems every running debugger listens on a local socket of its own; these sockets
// lie in a private folder of the user's (DisconnectFolder: the runtime folder's, or without one
// the state folder's) and their names start with the message name "Ostrand Disconnect Message".
// Before a load opens any file, the loader connects to each of them in both folders (a debugger
// may have been started where there was no runtime folder) and asks the debugger to let go of
// the serial port; the debugger answers only once it has disconnected and closed the port. The
// protocol on a connection: the loader sends kDisconnectRequest, the debugger answers
// kDisconnectAnswer and both close. Nothing else passes.
//
// On Windows the request is the registered window message "Ostrand Disconnect Message", with
// both parameters 0: the loader sends it synchronously to every top-level window, and a
// debugger's window returns from it only once the port is closed. Windows keeps the programs of
// other users apart (their windows are on other desktops), so nothing else is checked.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr std::string_view kDisconnectMessageName = "Ostrand Disconnect Message";
inline constexpr std::string_view kDisconnectRequest = "Ostrand Disconnect Message\n";
inline constexpr std::string_view kDisconnectAnswer = "disconnected\n";

// How long the loader waits for a debugger's answer before it goes on without it (on Windows:
// for the answer of each window).
inline constexpr std::chrono::milliseconds kDisconnectAnswerTimeout{5000};

#ifdef _WIN32
// The number of the registered message of the request in this session; 0 when it cannot be
// registered (GetLastError tells why).
unsigned RegisterDisconnectMessage();
#else
// The folder of a debugger's socket: "quillon" inside XDG_RUNTIME_DIR when that variable names
// an absolute path; else "Quillon/disconnect" in the user's state folder (XDG_STATE_HOME when
// absolute, else ~/.local/state, the home taken from HOME or else from the user database).
// Never a folder under /tmp: there another user could create it first and so silence the
// request. Empty when the user has no home either. Its path may be of any length.
std::filesystem::path DisconnectFolder();

// The folders a loader looks in: the runtime folder's and the state folder's, those of them
// that are known.
std::vector<std::filesystem::path> DisconnectFolders();
#endif

}  // namespace quillon
