#include <windows.h>

#include <string>

#include "DisconnectListener.h"

namespace quillon {

namespace {

constexpr wchar_t kClassName[] = L"QuillonDisconnectListener";
// Posted by Stop() to wake a Serve() that waits for messages.
constexpr UINT kWakeMessage = WM_APP + 1;

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result = "error " + std::to_string(error);
  if (length > 0 && text != nullptr) {
    std::wstring wide(text, length);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
    // Diagnostics only: characters outside ASCII are shown as '?'.
    std::string narrow;
    for (wchar_t c : wide) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    result += " (" + narrow + ")";
  }
  if (text != nullptr) LocalFree(text);
  return result;
}

}  // namespace

// The window class of the listeners' hidden windows and its procedure, which answers the
// request by running the handler of the listener that owns the window.
class DisconnectWindowClass {
 public:
  static bool Register(std::string& error) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
    error = "cannot register the listener's window class: " + ErrorText(GetLastError());
    return false;
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* listener = reinterpret_cast<DisconnectListener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (listener != nullptr && message != 0 && message == listener->message_) {
      // Nothing may unwind through the window procedure into the sender's wait; a handler that
      // throws has done what it could, and the loader goes on either way.
      try {
        if (listener->handler_) listener->handler_();
      } catch (...) {
      }
      ++listener->answered_;
      return 0;
    }
    if (message == kWakeMessage) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

DisconnectListener::DisconnectListener(Handler handler) : handler_(std::move(handler)) {
  message_ = RegisterDisconnectMessage();
  if (message_ == 0) {
    error_ = "cannot register the message \"" + std::string(kDisconnectMessageName) + "\": " + ErrorText(GetLastError());
    return;
  }
  if (!DisconnectWindowClass::Register(error_)) return;
  // A top-level window (no parent, not message-only) so that a send to every top-level window
  // reaches it; never shown.
  const std::wstring title(kDisconnectMessageName.begin(), kDisconnectMessageName.end());
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    error_ = "cannot create the listener's window: " + ErrorText(GetLastError());
    return;
  }
  window_ = window;
  thread_ = GetCurrentThreadId();
}

DisconnectListener::~DisconnectListener() {
  if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
}

int DisconnectListener::Poll() {
  if (!IsOpen() || GetCurrentThreadId() != thread_) return 0;
  const int before = answered_;
  // A message sent to the window is delivered inside PeekMessage, whatever its filter; the
  // filter only keeps the posted messages of the thread's other windows where they are.
  MSG message;
  while (PeekMessageW(&message, static_cast<HWND>(window_), 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  return answered_ - before;
}

void DisconnectListener::Serve() {
  if (!IsOpen() || GetCurrentThreadId() != thread_) return;
  while (!stop_.exchange(false)) {
    // Wakes for a sent message (the request), a posted one (Stop's) and anything else queued;
    // the thread is the listener's, so every message queued for it is dispatched here.
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

void DisconnectListener::Stop() {
  stop_ = true;
  if (window_ != nullptr) PostMessageW(static_cast<HWND>(window_), kWakeMessage, 0, 0);
}

}  // namespace quillon
