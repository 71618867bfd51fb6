/*
 * Formats wide text printf-style and converts between UTF-8 and wide strings by hand. On platforms
 * with a 16-bit wchar_t it works through surrogate pairs, and elsewhere it writes one code point
 * per character. Malformed input becomes U+FFFD rather than failing.
 */
#include "WideText.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace quillon {

std::wstring Format(const wchar_t* format, ...) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list args;
    // The arguments are started afresh on each pass, because a failed vswprintf has already used
    // them up.
    va_start(args, format);
    const int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // Unlike snprintf, vswprintf returns a negative value when the output does not fit, so the
    // needed size is unknown and the buffer grows fourfold per try.
    if (written >= 0 && static_cast<std::size_t>(written) < buffer.size()) {
      return std::wstring(buffer.data(), static_cast<std::size_t>(written));
    }
    // Any lasting failure, including a bad format, ends with an empty string once the buffer is
    // past 1<<24 characters.
    if (buffer.size() > (1u << 24)) return {};
    buffer.resize(buffer.size() * 4);
  }
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned long c = static_cast<unsigned long>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
        const unsigned long low = static_cast<unsigned long>(text[i + 1]);
        if (low >= 0xDC00 && low < 0xE000) {
          // A surrogate pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // Lone surrogates and values above U+10FFFF are written as U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    unsigned long c = 0xFFFD;
    std::size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
    } else {
      length = 0;
    }
    // A bad lead byte or a sequence cut off by the end of the text gives one U+FFFD and moves on
    // by one byte, so decoding picks up again at the next byte.
    if (length == 0 || i + length > text.size()) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
      ++i;
      continue;
    }
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
      // Only one byte is skipped, so the bytes after a broken sequence are decoded in their own
      // right.
      ++i;
      continue;
    }
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0x10000) {
        c -= 0x10000;
        // For 0x1F600, c becomes 0xF600, giving high unit 0xD83D and low unit 0xDE00.
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        i += length;
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(c));
    i += length;
  }
  return out;
}

std::wstring PathText(const std::filesystem::path& path) {
#ifdef _WIN32
  // On Windows a path is stored as wide text, so no conversion is needed.
  return path.wstring();
#else
  return FromUtf8(path.string());
#endif
}

}  // namespace quillon
