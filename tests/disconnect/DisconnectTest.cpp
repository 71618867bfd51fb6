// The disconnect request between real processes and threads over real local sockets; every test
// has a runtime folder (XDG_RUNTIME_DIR) and a home of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DisconnectListener.h"
#include "DisconnectRequest.h"
#include "TestFiles.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kOtherUser = 65534;  // "nobody"

// A listener serving on a thread of its own until the object goes.
class ServingListener {
 public:
  explicit ServingListener(DisconnectListener::Handler handler) : listener_(std::move(handler)) {
    if (listener_.IsOpen()) thread_ = std::thread([this] { listener_.Serve(); });
  }
  ~ServingListener() {
    listener_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  DisconnectListener& operator*() { return listener_; }
  DisconnectListener* operator->() { return &listener_; }

 private:
  DisconnectListener listener_;
  std::thread thread_;
};

// A process of its own that runs `body` and ends when killed or when `body` returns.
class ChildProcess {
 public:
  // `body` gets the write end of a pipe on which it reports to the parent.
  explicit ChildProcess(const std::function<int(int report)>& body) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      ::_exit(body(ends[1]));
    }
    ::close(ends[1]);
    report_ = ends[0];
  }
  ~ChildProcess() {
    Kill();
    ::close(report_);
  }
  // The next line the child reported; empty when it ended without one.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(report_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Wait();
  }
  int Wait() {
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

void Report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
}

// A plain socket bound under `name`, listening.
int BindRaw(const std::filesystem::path& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name.c_str(), sizeof(address.sun_path) - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  ::listen(fd, 4);
  return fd;
}

std::filesystem::path RawSocketName(const std::string& tail) {
  return DisconnectFolder() / (std::string(kDisconnectMessageName) + "." + tail);
}

// Sets or unsets environment variables for one test and puts back what was there before.
class ScopedVariables {
 public:
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* before = std::getenv(name);
      saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class DisconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    variables_.Set("XDG_RUNTIME_DIR", runtime_.Path().c_str());
    // The loader also looks in the state folder at home: never in the real one.
    variables_.Set("HOME", home_.Path().c_str());
    variables_.Set("XDG_STATE_HOME", nullptr);
    // The default action, so that a send that raised SIGPIPE on a closed peer would end the
    // test program.
    ::signal(SIGPIPE, SIG_DFL);
  }

  DisconnectOutcome Request(std::chrono::milliseconds timeout = 5s) {
    diagnostics_.str({});
    return RequestDisconnect(diagnostics_, timeout);
  }
  std::string Lines() const { return diagnostics_.str(); }

  test::TempFolder runtime_;
  test::TempFolder home_;
  ScopedVariables variables_;
  std::ostringstream diagnostics_;
};

// --- the request between processes -------------------------------------------------------------

// The serial port is modelled by a lock on a file: the debugger holds it while connected.
TEST_F(DisconnectTest, RequestReturnsOnlyAfterTheDebuggerLetGoOfThePort) {
  const std::filesystem::path port = runtime_ / "port";
  test::WriteBytes(port, "");
  ChildProcess debugger([&](int report) {
    int held = ::open(port.c_str(), O_RDWR);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) return 3;
    DisconnectListener listener([&] {
      std::this_thread::sleep_for(300ms);  // disconnecting takes a while
      ::close(held);
      held = -1;
      Report(report, "disconnected");
    });
    if (!listener.IsOpen()) return 4;
    Report(report, "listening");
    listener.Serve();
    return 0;
  });
  ASSERT_EQ(debugger.ReadLine(), "listening");
  const int probe = ::open(port.c_str(), O_RDWR);
  ASSERT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the debugger holds the port";

  const DisconnectOutcome outcome = Request();

  EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the port is free when the request returns";
  ::close(probe);
  EXPECT_EQ(outcome.answered, 1);
  EXPECT_EQ(Lines(), "");
  EXPECT_EQ(debugger.ReadLine(), "disconnected");
}

TEST_F(DisconnectTest, StaleSocketOfAKilledDebuggerIsRemovedAndTheOthersAreStillAsked) {
  ChildProcess killed([](int report) {
    DisconnectListener listener([] {});
    Report(report, listener.SocketPath().string());
    ::pause();
    return 0;
  });
  const std::filesystem::path stale = killed.ReadLine();
  ASSERT_FALSE(stale.empty());
  killed.Kill();
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(stale)));

  std::atomic<int> handled{0};
  ServingListener alive([&] { ++handled; });
  ASSERT_TRUE(alive->IsOpen()) << alive->Error();

  const DisconnectOutcome outcome = Request();

  EXPECT_EQ(outcome.stale, 1);
  EXPECT_EQ(outcome.answered, 1);
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale)));
  EXPECT_EQ(Lines(), "disconnect request: removed the stale socket " + stale.string() +
                         " (no debugger listens on it any more)\n");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(alive->SocketPath())));
}

// --- debuggers that do not answer ----------------------------------------------------------------

struct SilentCase {
  const char* name;
  // What the other end does with one connection; null: it never accepts it.
  std::function<void(int connection)> serve;
  const char* line;
};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.name; }

class SilentDebuggerTest : public DisconnectTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentDebuggerTest, IsGivenUpWithALineAndTheOthersAreAnswered) {
  std::atomic<int> handled{0};
  ServingListener alive([&] { ++handled; });  // also makes the folder
  const std::filesystem::path silent = RawSocketName("silent");
  const int server = BindRaw(silent);
  ASSERT_GE(server, 0);
  std::thread serving;
  if (GetParam().serve) {
    serving = std::thread([&] {
      const int connection = ::accept(server, nullptr, nullptr);
      GetParam().serve(connection);
      ::close(connection);
    });
  }

  const DisconnectOutcome outcome = Request(300ms);

  EXPECT_EQ(outcome.unanswered, 1);
  EXPECT_EQ(outcome.answered, 1);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(Lines(), "disconnect request: the debugger at " + silent.string() + GetParam().line + "\n");
  if (serving.joinable()) serving.join();
  ::close(server);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentDebuggerTest,
    ::testing::Values(
        SilentCase{"NeverAccepts", nullptr, " did not answer within 300 ms; the load goes on without it"},
        SilentCase{"ReadsAndWaits",
                   [](int connection) {
                     char request[64];
                     [[maybe_unused]] const ssize_t got = ::recv(connection, request, sizeof(request), 0);
                     pollfd until{connection, POLLIN, 0};
                     ::poll(&until, 1, 5000);  // until the requester hangs up
                   },
                   " did not answer within 300 ms; the load goes on without it"},
        SilentCase{"HangsUp",
                   [](int connection) {
                     char request[64];
                     [[maybe_unused]] const ssize_t got = ::recv(connection, request, sizeof(request), 0);
                   },
                   " hung up without answering"},
        SilentCase{"AnswersSomethingElse",
                   [](int connection) {
                     char request[64];
                     [[maybe_unused]] const ssize_t got = ::recv(connection, request, sizeof(request), 0);
                     [[maybe_unused]] const ssize_t sent = ::send(connection, "busy\n", 5, MSG_NOSIGNAL);
                   },
                   " gave an answer that is not the disconnect answer"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- several debuggers ---------------------------------------------------------------------------

// Each handler waits until all three are disconnecting: only a requester that asks every
// debugger before it waits for the first answer gets all three answers.
TEST_F(DisconnectTest, AllDebuggersAreAskedBeforeAnyAnswerIsAwaited) {
  std::mutex mutex;
  std::condition_variable changed;
  int disconnecting = 0;
  auto handler = [&] {
    std::unique_lock lock(mutex);
    ++disconnecting;
    changed.notify_all();
    changed.wait_for(lock, 3s, [&] { return disconnecting == 3; });
  };
  ServingListener first(handler), second(handler), third(handler);
  EXPECT_NE(first->SocketPath(), second->SocketPath());

  const DisconnectOutcome outcome = Request(2s);

  EXPECT_EQ(outcome.answered, 3);
  EXPECT_EQ(Lines(), "");
}

TEST_F(DisconnectTest, WithoutAnyDebuggerNothingHappens) {
  const DisconnectOutcome outcome = Request();
  EXPECT_EQ(outcome.answered + outcome.stale + outcome.unanswered + outcome.unreachable, 0);
  EXPECT_EQ(Lines(), "");
  EXPECT_FALSE(std::filesystem::exists(DisconnectFolder())) << "the requester creates nothing";
}

// --- the listener --------------------------------------------------------------------------------

// How a debugger's dialog uses it: wait for its descriptor, then Poll() on the same thread.
TEST_F(DisconnectTest, ListenerCanBePolledFromAnEventLoop) {
  int handled = 0;
  DisconnectListener listener([&] { ++handled; });
  ASSERT_TRUE(listener.IsOpen()) << listener.Error();
  EXPECT_EQ(listener.Poll(), 0) << "nothing waits yet";

  DisconnectOutcome outcome;
  std::thread loader([&] { outcome = Request(); });
  pollfd watched{listener.Descriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&watched, 1, 10000), 1);
  EXPECT_EQ(listener.Poll(), 1);
  loader.join();

  EXPECT_EQ(handled, 1);
  EXPECT_EQ(outcome.answered, 1);
}

// Connects to the listener, sends `bytes` and returns what came back before the listener hung up.
std::string Exchange(const std::filesystem::path& socket, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return "no connection";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[64];
  ssize_t got;
  while ((got = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return answer;
}

TEST_F(DisconnectTest, ListenerAnswersTheRequestAndNothingElse) {
  std::atomic<int> handled{0};
  ServingListener listener([&] { ++handled; });
  const std::filesystem::path socket = listener->SocketPath();

  EXPECT_EQ(Exchange(socket, "Ostrand Update Views Message\n"), "");
  EXPECT_EQ(Exchange(socket, "Ostrand Disconnect"), "") << "a request cut short";
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(Exchange(socket, std::string(kDisconnectRequest)), std::string(kDisconnectAnswer));
  EXPECT_EQ(handled, 1);
}

TEST_F(DisconnectTest, ListenerRemovesItsOwnSocketOnlyWhenItEnds) {
  std::filesystem::path socket;
  {
    DisconnectListener listener([] {});
    ASSERT_TRUE(listener.IsOpen()) << listener.Error();
    socket = listener.SocketPath();
    EXPECT_EQ(socket.parent_path(), runtime_ / "quillon");
    EXPECT_EQ(socket.filename().string().rfind("Ostrand Disconnect Message", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_socket(socket));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));

  // A socket that has taken the name meanwhile is somebody else's and stays.
  {
    DisconnectListener listener([] {});
    socket = listener.SocketPath();
    std::filesystem::remove(socket);
    const int replacement = BindRaw(socket);
    ASSERT_GE(replacement, 0);
    ::close(replacement);
  }
  EXPECT_TRUE(std::filesystem::is_socket(socket));
}

TEST_F(DisconnectTest, StopEndsServingAlsoWhenItCameFirst) {
  DisconnectListener listener([] {});
  listener.Stop();
  listener.Serve();  // returns at once
  std::thread serving([&] { listener.Serve(); });
  listener.Stop();
  serving.join();
}

// --- the folder of the sockets -------------------------------------------------------------------

struct FolderCase {
  const char* name;
  const char* runtime;    // XDG_RUNTIME_DIR, null: unset
  const char* stateHome;  // XDG_STATE_HOME, null: unset
  const char* expected;   // "HOME" stands for the test's home folder
  std::vector<std::string> loaderFolders;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class DisconnectFolderTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  std::filesystem::path AtHome(std::string folder) const {
    if (folder.starts_with("HOME")) folder = home_.Path().string() + folder.substr(4);
    return folder;
  }

  test::TempFolder home_;
  ScopedVariables variables_;
};

TEST_P(DisconnectFolderTest, FollowsTheRuntimeDirectoryElseTheStateFolderAtHome) {
  const FolderCase& c = GetParam();
  variables_.Set("XDG_RUNTIME_DIR", c.runtime);
  variables_.Set("XDG_STATE_HOME", c.stateHome);
  variables_.Set("HOME", home_.Path().c_str());
  EXPECT_EQ(DisconnectFolder(), AtHome(c.expected));
}

TEST_P(DisconnectFolderTest, LoaderLooksInTheRuntimeAndTheStateFolder) {
  const FolderCase& c = GetParam();
  variables_.Set("XDG_RUNTIME_DIR", c.runtime);
  variables_.Set("XDG_STATE_HOME", c.stateHome);
  variables_.Set("HOME", home_.Path().c_str());
  std::vector<std::filesystem::path> expected;
  for (const auto& folder : c.loaderFolders) expected.push_back(AtHome(folder));
  EXPECT_EQ(DisconnectFolders(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisconnectFolderTest,
    ::testing::Values(FolderCase{"Set", "/run/user/1000", "/state", "/run/user/1000/quillon",
                                 {"/run/user/1000/quillon", "/state/Quillon/disconnect"}},
                      FolderCase{"Unset", nullptr, nullptr, "HOME/.local/state/Quillon/disconnect",
                                 {"HOME/.local/state/Quillon/disconnect"}},
                      FolderCase{"Empty", "", "", "HOME/.local/state/Quillon/disconnect",
                                 {"HOME/.local/state/Quillon/disconnect"}},
                      FolderCase{"Relative", "run/user", "state", "HOME/.local/state/Quillon/disconnect",
                                 {"HOME/.local/state/Quillon/disconnect"}},
                      FolderCase{"StateHome", nullptr, "/var/state", "/var/state/Quillon/disconnect",
                                 {"/var/state/Quillon/disconnect"}},
                      FolderCase{"RuntimeAndHome", "/run/user/1000", nullptr, "/run/user/1000/quillon",
                                 {"/run/user/1000/quillon", "HOME/.local/state/Quillon/disconnect"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a runtime folder the sockets once lay in /tmp/quillon-<user id>, where another user
// could create that folder first (or a link in its place) and so silence every request. Now
// they lie at home, and whatever is at that old place does not matter.
TEST(DisconnectAtHomeTest, WithoutARuntimeFolderTheRequestIsServedFromHomeWhateverTmpHolds) {
  test::TempFolder home;
  ScopedVariables variables;
  variables.Set("XDG_RUNTIME_DIR", nullptr);
  variables.Set("XDG_STATE_HOME", nullptr);
  variables.Set("HOME", home.Path().c_str());

  // The old place taken first, by a link to a folder elsewhere: planted only where nothing is,
  // so that no program of this user running meanwhile loses its folder.
  struct Planted {
    std::filesystem::path link;
    ~Planted() {
      std::error_code ignored;
      if (!link.empty()) std::filesystem::remove(link, ignored);
    }
  } planted;
  const std::filesystem::path old = "/tmp/quillon-" + std::to_string(::geteuid());
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(old, error))) {
    std::filesystem::create_directory(home / "elsewhere");
    std::filesystem::create_directory_symlink(home / "elsewhere", old, error);
    if (!error) planted.link = old;
  }

  std::atomic<int> handled{0};
  {
    ServingListener listener([&] { ++handled; });
    ASSERT_TRUE(listener->IsOpen()) << listener->Error();
    const std::filesystem::path folder = home / ".local/state/Quillon/disconnect";
    EXPECT_EQ(listener->SocketPath().parent_path(), folder);
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    std::ostringstream diagnostics;
    const DisconnectOutcome outcome = RequestDisconnect(diagnostics, 5s);
    EXPECT_EQ(outcome.answered, 1);
    EXPECT_EQ(diagnostics.str(), "");
  }
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(std::filesystem::is_empty(home / "elsewhere") || !std::filesystem::exists(home / "elsewhere"));
}

TEST_F(DisconnectTest, FolderIsCreatedPrivateAndAnOpenFolderOfOursIsClosed) {
  {
    DisconnectListener listener([] {});
    ASSERT_TRUE(listener.IsOpen()) << listener.Error();
  }
  const auto folder = DisconnectFolder();
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  DisconnectListener listener([] {});
  ASSERT_TRUE(listener.IsOpen()) << listener.Error();
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(DisconnectTest, FolderThatIsALinkIsRefusedByBothSides) {
  std::filesystem::create_directory(runtime_ / "elsewhere");
  std::filesystem::create_directory_symlink(runtime_ / "elsewhere", DisconnectFolder());

  DisconnectListener listener([] {});
  EXPECT_FALSE(listener.IsOpen());
  EXPECT_NE(listener.Error().find("is not a folder"), std::string::npos) << listener.Error();
  EXPECT_EQ(listener.Poll(), 0);

  const DisconnectOutcome outcome = Request();
  EXPECT_EQ(outcome.unreachable, 1);
  EXPECT_EQ(Lines(), "disconnect request: the socket folder " + DisconnectFolder().string() +
                         " is not a folder; no debugger asked\n");
}

// A name that does not fit into a socket address is not cut to one that does (which could be
// another socket's); such a socket can only have been renamed after it was bound.
TEST_F(DisconnectTest, SocketNameTooLongIsRefusedNotCut) {
  ServingListener listener([] {});
  ASSERT_TRUE(listener->IsOpen()) << listener->Error();
  const std::filesystem::path bound = RawSocketName("short");
  const int server = BindRaw(bound);
  ASSERT_GE(server, 0);
  const std::filesystem::path renamed = RawSocketName(std::string(sizeof(sockaddr_un::sun_path), 'x'));
  std::filesystem::rename(bound, renamed);

  const DisconnectOutcome outcome = Request();

  EXPECT_EQ(outcome.unreachable, 1);
  EXPECT_EQ(outcome.answered, 1);
  EXPECT_EQ(Lines(), "disconnect request: cannot reach the debugger at " + renamed.string() +
                         ": the name is too long\n");
  ::close(server);
}

#ifdef __linux__
// Where there is no /proc (not Linux, or not mounted) the sockets are reached by the folder's
// path: that serves where the path fits, and a folder too deep for it is refused with a reason.
TEST_F(DisconnectTest, WithoutProcAFolderIsReachedByItsPathWhereItFits) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  const std::filesystem::path deep = runtime_ / std::string(100, 'd');
  std::filesystem::create_directory(deep);
  ChildProcess child([&](int report) {
    // A mount of its own hides /proc from this process only.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      Report(report, "cannot hide /proc");
      return 0;
    }
    {
      std::atomic<int> handled{0};
      ServingListener listener([&] { ++handled; });
      std::ostringstream diagnostics;
      const DisconnectOutcome outcome = RequestDisconnect(diagnostics, 5s);
      Report(report, listener->IsOpen() ? std::to_string(outcome.answered) + " answered, " +
                                              std::to_string(handled) + " handled " + diagnostics.str()
                                        : listener->Error());
    }
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    DisconnectListener listener([] {});
    Report(report, listener.IsOpen() ? "open" : listener.Error());
    return 0;
  });
  const std::string served = child.ReadLine();
  if (served == "cannot hide /proc") GTEST_SKIP() << served;
  EXPECT_EQ(served, "1 answered, 1 handled ");
  const std::string refused = child.ReadLine();
  EXPECT_TRUE(refused.starts_with("the socket name " + (deep / "quillon").string() + "/Ostrand Disconnect Message."))
      << refused;
  EXPECT_TRUE(refused.ends_with(" is too long for a local socket, and there is no /proc to reach its folder by; a "
                                "shorter XDG_RUNTIME_DIR avoids it"))
      << refused;
  EXPECT_TRUE(std::filesystem::is_empty(deep / "quillon"));
}
#endif

// --- folders of any depth, and both folders ------------------------------------------------------

struct DeepFolderCase {
  const char* name;
  bool runtime;  // XDG_RUNTIME_DIR names the deep folder; else it is unset and HOME does
  std::size_t length;
};

void PrintTo(const DeepFolderCase& c, std::ostream* out) { *out << c.name; }

class DeepFolderTest : public DisconnectTest, public ::testing::WithParamInterface<DeepFolderCase> {};

// A socket's address holds about a hundred bytes: the sockets of a folder deeper than that are
// bound, asked, found stale and removed all the same.
TEST_P(DeepFolderTest, ServesTheRequestEndToEnd) {
  const DeepFolderCase& c = GetParam();
  std::filesystem::path deep = (c.runtime ? runtime_ : home_).Path();
  while (deep.native().size() < c.length) deep /= std::string(std::min<std::size_t>(c.length, 100), c.name[0]);
  std::filesystem::create_directories(deep);
  std::filesystem::permissions(deep, std::filesystem::perms::owner_all);
  variables_.Set("XDG_RUNTIME_DIR", c.runtime ? deep.c_str() : nullptr);
  variables_.Set("HOME", c.runtime ? home_.Path().c_str() : deep.c_str());
  const std::filesystem::path folder = c.runtime ? deep / "quillon" : deep / ".local/state/Quillon/disconnect";

  ChildProcess killed([](int report) {
    DisconnectListener listener([] {});
    Report(report, listener.IsOpen() ? listener.SocketPath().string() : listener.Error());
    ::pause();
    return 0;
  });
  const std::filesystem::path stale = killed.ReadLine();
  killed.Kill();
  ASSERT_EQ(stale.parent_path(), folder) << stale;

  std::atomic<int> handled{0};
  std::filesystem::path socket;
  {
    ServingListener listener([&] { ++handled; });
    ASSERT_TRUE(listener->IsOpen()) << listener->Error();
    socket = listener->SocketPath();
    EXPECT_EQ(socket.parent_path(), folder);
    EXPECT_TRUE(std::filesystem::is_socket(socket));

    const DisconnectOutcome outcome = Request();

    EXPECT_EQ(outcome.answered, 1);
    EXPECT_EQ(outcome.stale, 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(Lines(), "disconnect request: removed the stale socket " + stale.string() +
                           " (no debugger listens on it any more)\n");
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket))) << "removed when it ended";
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeepFolderTest,
                         ::testing::Values(DeepFolderCase{"RuntimeFolderOf200Characters", true, 200},
                                           DeepFolderCase{"HomeOf150CharactersWithoutRuntimeFolder", false, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

// A debugger started where there was no runtime folder listens at home; a loader that has one
// asks it too, and a folder that cannot be used keeps it from neither.
TEST_F(DisconnectTest, LoaderWithARuntimeFolderAlsoAsksTheDebuggersAtHome) {
  variables_.Set("XDG_RUNTIME_DIR", nullptr);
  std::atomic<int> handledAtHome{0}, handledInRuntime{0};
  ServingListener atHome([&] { ++handledAtHome; });
  ASSERT_TRUE(atHome->IsOpen()) << atHome->Error();
  EXPECT_EQ(atHome->SocketPath().parent_path(), home_ / ".local/state/Quillon/disconnect");
  variables_.Set("XDG_RUNTIME_DIR", runtime_.Path().c_str());
  {
    ServingListener inRuntime([&] { ++handledInRuntime; });
    ASSERT_TRUE(inRuntime->IsOpen()) << inRuntime->Error();
    EXPECT_EQ(inRuntime->SocketPath().parent_path(), runtime_ / "quillon");

    const DisconnectOutcome outcome = Request();

    EXPECT_EQ(outcome.answered, 2);
    EXPECT_EQ(handledAtHome, 1);
    EXPECT_EQ(handledInRuntime, 1);
    EXPECT_EQ(Lines(), "");
  }

  std::filesystem::remove_all(runtime_ / "quillon");
  std::filesystem::create_directory_symlink(home_.Path(), runtime_ / "quillon");
  const DisconnectOutcome outcome = Request();
  EXPECT_EQ(outcome.unreachable, 1);
  EXPECT_EQ(outcome.answered, 1);
  EXPECT_EQ(handledAtHome, 2);
  EXPECT_EQ(Lines(), "disconnect request: the socket folder " + (runtime_ / "quillon").string() +
                         " is not a folder; no debugger asked\n");
}

// --- other users (needs root to act as another user) ---------------------------------------------

class OtherUserTest : public DisconnectTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    DisconnectTest::SetUp();
  }
};

TEST_F(OtherUserTest, ListenerDoesNotAnswerAnotherUsersRequest) {
  std::atomic<int> handled{0};
  ServingListener listener([&] { ++handled; });
  ASSERT_TRUE(listener->IsOpen());
  const std::filesystem::path socket = listener->SocketPath();
  // Let the other user reach the socket at all; the listener still has to turn it away.
  ::chmod(runtime_.Path().c_str(), 0755);
  ::chmod(DisconnectFolder().c_str(), 0711);
  ::chmod(socket.c_str(), 0777);

  ChildProcess other([&](int report) {
    if (::setuid(kOtherUser) != 0) return 3;
    Report(report, "[" + Exchange(socket, std::string(kDisconnectRequest)) + "]");
    return 0;
  });
  EXPECT_EQ(other.ReadLine(), "[]");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(Exchange(socket, std::string(kDisconnectRequest)), std::string(kDisconnectAnswer))
      << "this user is still answered";
}

TEST_F(OtherUserTest, RequesterDoesNotAskAnotherUsersSocket) {
  {
    DisconnectListener creates([] {});
  }
  ::chmod(runtime_.Path().c_str(), 0755);
  ::chmod(DisconnectFolder().c_str(), 0777);
  const std::filesystem::path foreign = RawSocketName("foreign");
  ChildProcess other([&](int report) {
    if (::setuid(kOtherUser) != 0) return 3;
    const int server = BindRaw(foreign);
    Report(report, server >= 0 ? "listening" : "failed");
    const int connection = ::accept(server, nullptr, nullptr);
    char request[64];
    const ssize_t got = ::recv(connection, request, sizeof(request), 0);
    Report(report, got > 0 ? "asked" : "not asked");
    return 0;
  });
  ASSERT_EQ(other.ReadLine(), "listening");

  const DisconnectOutcome outcome = Request();

  EXPECT_EQ(outcome.unreachable, 1);
  EXPECT_EQ(Lines(), "disconnect request: the socket " + foreign.string() +
                         " does not belong to a program of this user; not asked\n");
  EXPECT_EQ(other.ReadLine(), "not asked");
  EXPECT_EQ(std::filesystem::status(DisconnectFolder()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(OtherUserTest, FolderOfAnotherUserIsRefused) {
  std::filesystem::create_directory(DisconnectFolder());
  ASSERT_EQ(::chown(DisconnectFolder().c_str(), kOtherUser, kOtherUser), 0);
  DisconnectListener listener([] {});
  EXPECT_FALSE(listener.IsOpen());
  EXPECT_NE(listener.Error().find("belongs to another user"), std::string::npos) << listener.Error();
  const DisconnectOutcome outcome = Request();
  EXPECT_EQ(outcome.unreachable, 1);
}

}  // namespace
}  // namespace quillon
