#pragma once
// printf-style formatting of wide text (use %ls for wide strings), and UTF-8 conversion for
// the terminal and for file names.
#include <filesystem>
#include <string>
#include <string_view>

namespace quillon {

std::wstring Format(const wchar_t* format, ...);

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// A file name as wide text for messages (file names are UTF-8 outside Windows).
std::wstring PathText(const std::filesystem::path& path);

}  // namespace quillon
