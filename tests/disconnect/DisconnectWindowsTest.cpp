// The disconnect request on Windows: the registered window message sent to every top-level
// window, answered by the listener's hidden window on the thread that created it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "DisconnectListener.h"
#include "DisconnectRequest.h"

namespace quillon {
namespace {

constexpr std::chrono::seconds kAnswerTime{10};

// A listener created and served on a thread of its own, as a program without a message loop
// of its own runs it.
class ServedListener {
 public:
  explicit ServedListener(DisconnectListener::Handler handler) {
    std::promise<DisconnectListener*> created;
    auto ready = created.get_future();
    thread_ = std::thread([&created, handler = std::move(handler)] {
      DisconnectListener listener(handler);
      created.set_value(listener.IsOpen() ? &listener : nullptr);
      listener.Serve();
    });
    listener_ = ready.get();
  }
  ~ServedListener() {
    if (listener_ != nullptr) listener_->Stop();
    thread_.join();
  }
  DisconnectListener* operator->() { return listener_; }
  bool IsOpen() const { return listener_ != nullptr; }

 private:
  std::thread thread_;
  DisconnectListener* listener_ = nullptr;
};

TEST(DisconnectWindowsTest, TheRequestIsTheRegisteredMessageOfItsName) {
  const UINT byName = RegisterWindowMessageW(L"Ostrand Disconnect Message");
  ASSERT_NE(byName, 0u);
  EXPECT_EQ(RegisterDisconnectMessage(), byName);
}

TEST(DisconnectWindowsTest, TheListenersWindowIsAHiddenTopLevelWindowThatAnswersTheMessage) {
  int handled = 0;
  DisconnectListener listener([&] { ++handled; });
  ASSERT_TRUE(listener.IsOpen()) << listener.Error();
  const HWND window = static_cast<HWND>(listener.Window());
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(IsWindowVisible(window));

  EXPECT_EQ(SendMessageW(window, RegisterDisconnectMessage(), 0, 0), 0);
  EXPECT_EQ(handled, 1);
  SendMessageW(window, WM_USER + 7, 0, 0);  // other messages are not the request
  EXPECT_EQ(handled, 1);
}

TEST(DisconnectWindowsTest, TheHandlerHasRunWhenTheRequestReturns) {
  std::atomic<int> handled{0};
  std::atomic<bool> released{false};
  ServedListener listener([&] {
    ++handled;
    released = true;  // where the debugger closes its port
  });
  ASSERT_TRUE(listener.IsOpen());

  std::ostringstream diagnostics;
  const DisconnectOutcome outcome = RequestDisconnect(diagnostics, kAnswerTime);
  EXPECT_TRUE(released) << "the send returned before the listener had let go";
  EXPECT_EQ(handled, 1);
  EXPECT_GE(outcome.answered, 1);
  EXPECT_EQ(outcome.unanswered, 0) << diagnostics.str();
  EXPECT_EQ(diagnostics.str(), "");

  RequestDisconnect(diagnostics, kAnswerTime);
  EXPECT_EQ(handled, 2) << "every request is answered";
}

TEST(DisconnectWindowsTest, PollAnswersOnTheThreadThatCreatedTheListener) {
  int handled = 0;
  DisconnectListener listener([&] { ++handled; });
  ASSERT_TRUE(listener.IsOpen()) << listener.Error();
  EXPECT_EQ(listener.Poll(), 0) << "nothing waits yet";

  std::ostringstream diagnostics;
  auto request = std::async(std::launch::async, [&] { return RequestDisconnect(diagnostics, kAnswerTime); });
  // The request also goes to the thread's other windows (its input method window), so the
  // thread takes messages until the request is over, as an event loop would.
  int answered = 0;
  while (request.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
    answered += listener.Poll();
  }
  const DisconnectOutcome outcome = request.get();
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(outcome.unanswered, 0) << diagnostics.str();
}

// The top-level windows of a thread (Windows gives a thread that makes a window an input method
// window of its own beside it).
int TopLevelWindowsOf(DWORD thread) {
  int count = 0;
  EnumThreadWindows(
      thread, [](HWND, LPARAM counter) -> BOOL {
        ++*reinterpret_cast<int*>(counter);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST(DisconnectWindowsTest, AWindowThatDoesNotAnswerCannotStopTheRequest) {
  // A top-level window whose thread takes no messages until the request is over.
  HANDLE requestOver = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::promise<DWORD> created;
  std::thread stuck([&] {
    HWND window = CreateWindowExW(0, L"STATIC", L"stuck", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    created.set_value(window != nullptr ? GetCurrentThreadId() : 0);
    WaitForSingleObject(requestOver, INFINITE);
    DestroyWindow(window);
  });
  const DWORD stuckThread = created.get_future().get();
  const int stuckWindows = stuckThread != 0 ? TopLevelWindowsOf(stuckThread) : 0;

  std::atomic<int> handled{0};
  ServedListener listener([&] { ++handled; });

  std::ostringstream diagnostics;
  const DisconnectOutcome outcome = RequestDisconnect(diagnostics, std::chrono::milliseconds(300));
  SetEvent(requestOver);
  stuck.join();
  CloseHandle(requestOver);
  ASSERT_NE(stuckThread, 0u);
  ASSERT_TRUE(listener.IsOpen());

  EXPECT_EQ(handled, 1) << "the debugger is asked all the same";
  ASSERT_GE(stuckWindows, 1);
  EXPECT_EQ(outcome.unanswered, stuckWindows);
  std::string expected;
  for (int i = 0; i < stuckWindows; ++i) {
    expected += "disconnect request: a window of process " + std::to_string(GetCurrentProcessId()) +
                " did not answer within 300 ms; the load goes on without it\n";
  }
  EXPECT_EQ(diagnostics.str(), expected);
}

TEST(DisconnectWindowsTest, StopBeforeServeMakesServeReturnAtOnce) {
  DisconnectListener listener([] {});
  ASSERT_TRUE(listener.IsOpen()) << listener.Error();
  listener.Stop();
  listener.Serve();  // returns at once
  SUCCEED();
}

TEST(DisconnectWindowsTest, AHandlerThatThrowsStillLetsTheRequestReturn) {
  ServedListener listener([] { throw std::runtime_error("the port would not close"); });
  ASSERT_TRUE(listener.IsOpen());
  std::ostringstream diagnostics;
  const DisconnectOutcome outcome = RequestDisconnect(diagnostics, kAnswerTime);
  EXPECT_EQ(outcome.unanswered, 0) << diagnostics.str();
}

}  // namespace
}  // namespace quillon
