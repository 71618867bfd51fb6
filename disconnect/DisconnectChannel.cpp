#include "DisconnectChannel.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "DisconnectSocket.h"

namespace quillon {
namespace disconnect {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

UniqueFd NewLocalSocket() {
#ifdef SOCK_CLOEXEC
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
#else
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (fd) SetCloseOnExec(fd.Get());
#endif
  if (fd) SuppressSigPipe(fd.Get());
  return fd;
}

std::optional<sockaddr_un> LocalAddress(std::string_view name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, name.data(), name.size());
  return address;
}

bool SetNonBlocking(int fd, bool nonBlocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

void SetCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void SuppressSigPipe([[maybe_unused]] int fd) {
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
}

std::optional<uid_t> PeerUser(int fd) {
#if defined(SO_PEERCRED)
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) {
    return std::nullopt;
  }
  return credentials.uid;
#else
  uid_t user = 0;
  gid_t group = 0;
  if (::getpeereid(fd, &user, &group) != 0) return std::nullopt;
  return user;
#endif
}

bool SendAll(int fd, std::string_view bytes) {
#ifdef MSG_NOSIGNAL
  constexpr int kFlags = MSG_NOSIGNAL;
#else
  constexpr int kFlags = 0;  // the socket carries SO_NOSIGPIPE where there is no MSG_NOSIGNAL
#endif
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), kFlags);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string ErrorText(int error) { return std::strerror(error); }

SocketFolder::SocketFolder(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {
  // The descriptor's entry in /proc leads to the folder only where /proc is Linux's and mounted.
  const std::string entry = "/proc/self/fd/" + std::to_string(fd_.Get());
  struct stat folder {}, entered {};
  if (::fstat(fd_.Get(), &folder) == 0 && ::stat(entry.c_str(), &entered) == 0 && entered.st_dev == folder.st_dev &&
      entered.st_ino == folder.st_ino) {
    prefix_ = entry + "/";
  } else {
    prefix_ = path_.native() + "/";
  }
}

namespace {

// Creates the missing folders above `folder`, each private, as a user's state folders are.
bool CreateParents(const std::filesystem::path& folder, std::string& error) {
  std::filesystem::path made;
  for (const auto& part : folder.parent_path()) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create the folder " + made.string() + ": " + ErrorText(errno);
      return false;
    }
  }
  return true;
}

// Why `folder` is not fit to hold the sockets, as far as its entry tells; empty when it seems fit.
std::string Unfit(const std::filesystem::path& folder, const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return "the socket folder " + folder.string() + " is not a folder";
  if (status.st_uid != ::geteuid()) return "the socket folder " + folder.string() + " belongs to another user";
  return {};
}

}  // namespace

std::optional<SocketFolder> SocketFolder::Open(const std::filesystem::path& folder, bool create, std::string& error) {
  if (folder.empty()) {
    error = "there is no folder for the sockets: neither XDG_RUNTIME_DIR nor a home folder is known";
    return std::nullopt;
  }
  struct stat status {};
  if (create && ::lstat(folder.c_str(), &status) != 0 && errno == ENOENT) {
    if (!CreateParents(folder, error)) return std::nullopt;
    // Somebody may be quicker: what is there then is looked at below like any folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create the folder " + folder.string() + ": " + ErrorText(errno);
      return std::nullopt;
    }
  }
  // O_NOFOLLOW: a link in the folder's place is refused, never followed.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int openError = errno;
    error = ::lstat(folder.c_str(), &status) == 0 ? Unfit(folder, status) : std::string();
    if (error.empty()) error = "cannot use the folder " + folder.string() + ": " + ErrorText(openError);
    return std::nullopt;
  }
  // From here on the checks and the sockets concern the folder that was opened, whatever is at
  // its path now.
  if (::fstat(fd.Get(), &status) != 0) {
    error = "cannot use the folder " + folder.string() + ": " + ErrorText(errno);
    return std::nullopt;
  }
  error = Unfit(folder, status);
  if (!error.empty()) return std::nullopt;
  if ((status.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0) {
    error = "cannot close the socket folder " + folder.string() + " to other users: " + ErrorText(errno);
    return std::nullopt;
  }
  return SocketFolder(folder, std::move(fd));
}

}  // namespace disconnect

namespace {

// An environment variable that names an absolute path, else empty.
std::filesystem::path AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::filesystem::path HomeFolder() {
  std::filesystem::path home = AbsoluteVariable("HOME");
  if (!home.empty()) return home;
  const passwd* user = ::getpwuid(::geteuid());
  if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') return user->pw_dir;
  return {};
}

// "quillon" in the runtime folder; empty without one.
std::filesystem::path RuntimeFolder() {
  const std::filesystem::path runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
  return runtime.empty() ? runtime : runtime / "quillon";
}

// "Quillon/disconnect" in the state folder; empty without a home.
std::filesystem::path StateFolder() {
  std::filesystem::path state = AbsoluteVariable("XDG_STATE_HOME");
  if (state.empty()) {
    const std::filesystem::path home = HomeFolder();
    if (home.empty()) return {};
    state = home / ".local" / "state";
  }
  return state / "Quillon" / "disconnect";
}

}  // namespace

std::filesystem::path DisconnectFolder() {
  const std::filesystem::path runtime = RuntimeFolder();
  return runtime.empty() ? StateFolder() : runtime;
}

std::vector<std::filesystem::path> DisconnectFolders() {
  std::vector<std::filesystem::path> folders;
  for (auto folder : {RuntimeFolder(), StateFolder()}) {
    if (!folder.empty()) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace quillon
