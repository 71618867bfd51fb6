// The C interface of the controller access library. Each record that is connected owns one
// ControllerLink; the table of links and of the records' last failure texts is keyed by the
// record's address and guarded by one mutex, which is never held while a link works, so that
// different records can be used from different threads at the same time.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ControllerLink.h"
#include "DevicePorts.h"
#include "WideText.h"
#include "plc.h"

namespace quillon {

namespace {

constexpr const wchar_t* kNoRecord = L"Не задана запись контроллера.";
constexpr const wchar_t* kNotConnected = L"Нет подключения к контроллеру.";
constexpr const wchar_t* kInternalFailure = L"Внутренняя ошибка библиотеки контроллера.";

class Sessions {
 public:
  static Sessions& Instance() {
    static Sessions sessions;
    return sessions;
  }

  // The link of a connected record, or null. Only the thread that uses the record touches
  // the link, so it is safe to use after the lock is released.
  ControllerLink* Link(const plc_record* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(record);
    return found == sessions_.end() ? nullptr : found->second.link.get();
  }

  // Removes the record's entry, its failure text included, and hands over its link (null
  // when the record is not connected).
  std::unique_ptr<ControllerLink> Take(const plc_record* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(record);
    if (found == sessions_.end()) return nullptr;
    std::unique_ptr<ControllerLink> link = std::move(found->second.link);
    sessions_.erase(found);
    return link;
  }

  void Keep(const plc_record* record, std::unique_ptr<ControllerLink> link) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_[record].link = std::move(link);
  }

  void SetError(const plc_record* record, std::wstring text) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_[record].error = std::move(text);
  }

  std::wstring Error(const plc_record* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(record);
    return found == sessions_.end() ? std::wstring() : found->second.error;
  }

 private:
  struct Session {
    std::unique_ptr<ControllerLink> link;
    std::wstring error;  // the text of the record's last failure
  };

  std::mutex mutex_;
  std::map<const plc_record*, Session> sessions_;
};

// A path given as wide text: UTF-8 outside Windows, as file names are there.
std::filesystem::path PathOfText(const wchar_t* text) {
#ifdef _WIN32
  return std::filesystem::path(std::wstring(text));
#else
  return std::filesystem::path(ToUtf8(text));
#endif
}

std::int32_t Failure(const plc_record* record, std::wstring text) {
  Sessions::Instance().SetError(record, std::move(text));
  return 0;
}

// Runs one operation of the C interface; no exception leaves the library.
template <typename Operation>
std::int32_t Guarded(const plc_record* record, Operation operation) noexcept {
  try {
    return operation();
  } catch (...) {
    try {
      return Failure(record, kInternalFailure);
    } catch (...) {
      return 0;
    }
  }
}

// An operation on a connected record. `call` returns false on failure; a text it leaves in
// `refusal` is the failure's text, else the link's.
template <typename Call>
std::int32_t Forward(plc_record* record, Call call) noexcept {
  return Guarded(record, [&]() -> std::int32_t {
    if (record == nullptr) return Failure(record, kNoRecord);
    ControllerLink* link = Sessions::Instance().Link(record);
    if (link == nullptr) return Failure(record, kNotConnected);
    std::wstring refusal;
    const bool done = call(*link, refusal);
    record->error_flags = link->ErrorFlags();
    if (!done) return Failure(record, refusal.empty() ? link->ErrorText() : refusal);
    return 1;
  });
}

}  // namespace

}  // namespace quillon

using quillon::ControllerLink;
using quillon::Sessions;

extern "C" {

PLC_API int32_t plc_connect(plc_record* record, int32_t /*mode*/, int32_t port, int32_t rate) {
  return quillon::Guarded(record, [&]() -> std::int32_t {
    if (record == nullptr) return quillon::Failure(record, quillon::kNoRecord);
    if (std::unique_ptr<ControllerLink> old = Sessions::Instance().Take(record)) old->Release(*record);
    std::wstring error;
    std::unique_ptr<ControllerLink> link = quillon::CreateLink(port, rate, error);
    if (link == nullptr) return quillon::Failure(record, error);
    if (!link->Connect(*record)) return quillon::Failure(record, link->ErrorText());
    record->error_flags = link->ErrorFlags();
    Sessions::Instance().Keep(record, std::move(link));
    return 1;
  });
}

PLC_API int32_t plc_close(plc_record* record) {
  return quillon::Guarded(record, [&]() -> std::int32_t {
    if (record == nullptr) return quillon::Failure(record, quillon::kNoRecord);
    std::unique_ptr<ControllerLink> link = Sessions::Instance().Take(record);
    if (link == nullptr) return quillon::Failure(record, quillon::kNotConnected);
    const bool closed = link->Close(*record);
    record->error_flags = link->ErrorFlags();
    if (closed) return 1;
    // The connection ends all the same: a failed close must not keep the port.
    link->Release(*record);
    return quillon::Failure(record, link->ErrorText());
  });
}

PLC_API int32_t plc_error_text(plc_record* record, wchar_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  return quillon::Guarded(record, [&]() -> std::int32_t {
    const std::wstring text = Sessions::Instance().Error(record);
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = L'\0';
    return 1;
  });
}

PLC_API int32_t plc_program(plc_record* record) {
  return quillon::Forward(record, [&](ControllerLink& link, std::wstring&) { return link.Program(*record); });
}

PLC_API int32_t plc_reset(plc_record* record) {
  return quillon::Forward(record, [&](ControllerLink& link, std::wstring&) { return link.Reset(*record); });
}

PLC_API int32_t plc_scan(plc_record* record) {
  return quillon::Forward(record, [&](ControllerLink& link, std::wstring&) { return link.Scan(*record); });
}

PLC_API int32_t plc_exchange(plc_record* record, int32_t mask, int32_t direction) {
  return quillon::Forward(record, [&](ControllerLink& link, std::wstring& refusal) {
    if (direction != PLC_READ && direction != PLC_WRITE) {
      refusal = quillon::Format(L"Неверное направление обмена: %d.", static_cast<int>(direction));
      return false;
    }
    return link.Exchange(*record, static_cast<unsigned>(mask), direction == PLC_WRITE);
  });
}

PLC_API int32_t plc_release(plc_record* record) {
  return quillon::Guarded(record, [&]() -> std::int32_t {
    if (record == nullptr) return quillon::Failure(record, quillon::kNoRecord);
    if (std::unique_ptr<ControllerLink> link = Sessions::Instance().Take(record)) {
      record->error_flags = link->ErrorFlags();
      link->Release(*record);
    }
    return 1;
  });
}

PLC_API int32_t plc_device_port(const wchar_t* device) {
  // No record to keep a failure text for: 0 says it all.
  if (device == nullptr) return 0;
  try {
    return quillon::DevicePort(quillon::PathOfText(device));
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
