/*
 * Each operation passes the record's address straight to the library's matching plc_ function and
 * returns its result. LastErrorText builds a wide string from the error-text operation.
 */
#include "ControllerLibrary.h"

#include <vector>

namespace quillon {

std::int32_t ControllerLibrary::Connect(ControllerRecord& record, std::int32_t mode, std::int32_t port,
                                        std::int32_t rate) {
  return plc_connect(&record, mode, port, rate);
}

std::int32_t ControllerLibrary::Close(ControllerRecord& record) { return plc_close(&record); }

std::int32_t ControllerLibrary::ErrorText(ControllerRecord& record, wchar_t* buffer, std::int32_t capacity) {
  return plc_error_text(&record, buffer, capacity);
}

std::int32_t ControllerLibrary::Program(ControllerRecord& record) { return plc_program(&record); }

std::int32_t ControllerLibrary::Reset(ControllerRecord& record) { return plc_reset(&record); }

std::int32_t ControllerLibrary::Scan(ControllerRecord& record) { return plc_scan(&record); }

std::int32_t ControllerLibrary::Exchange(ControllerRecord& record, std::int32_t mask, std::int32_t direction) {
  return plc_exchange(&record, mask, direction);
}

std::int32_t ControllerLibrary::Release(ControllerRecord& record) { return plc_release(&record); }

std::wstring ControllerLibrary::LastErrorText(ControllerRecord& record, std::int32_t capacity) {
  // A non-positive capacity gives an empty text without calling the library.
  if (capacity <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<std::size_t>(capacity), L'\0');
  ErrorText(record, buffer.data(), capacity);
  // The last character is forced to zero, so the string ends inside the buffer even when the
  // library fills all of it. With capacity 4, at most 3 characters are kept.
  buffer.back() = L'\0';
  return std::wstring(buffer.data());
}

}  // namespace quillon
