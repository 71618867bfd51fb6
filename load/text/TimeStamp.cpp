/*
 * Formats the local time as hours and minutes followed by a day, month and two-digit-year date.
 * The instant comes from SOURCE_DATE_EPOCH when that variable parses, and from the system clock
 * otherwise.
 */
#include "TimeStamp.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace quillon {
namespace {

std::time_t Now() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch != nullptr && *epoch != '\0') {
    long long seconds = 0;
    const char* end = epoch + std::strlen(epoch);
    auto [ptr, ec] = std::from_chars(epoch, end, seconds);
    // Only a value that uses up the whole variable and is not negative counts, so "12x" or "-5"
    // falls back to the clock.
    if (ec == std::errc() && ptr == end && seconds >= 0) return static_cast<std::time_t>(seconds);
  }
  return std::time(nullptr);
}

}  // namespace

std::wstring TimeStamp() {
  const std::time_t now = Now();
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &now) != 0) return {};
#else
  if (localtime_r(&now, &local) == nullptr) return {};
#endif
  char buffer[128];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%H:%M %d.%m.%y", &local);
  return std::wstring(buffer, buffer + length);
}

}  // namespace quillon
