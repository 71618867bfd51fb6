#include "Translation.h"

#ifdef QUILLON_GETTEXT
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <system_error>
#endif

namespace quillon::tools {

namespace {

[[maybe_unused]] constexpr char kDomain[] = "quillon";

}  // namespace

#ifdef QUILLON_GETTEXT

namespace {

// The running program's own file: /proc/self/exe follows a symbolic link to the installed tree
// (a link in ~/bin still finds the catalogue), argv[0] is the way in where /proc is missing.
std::filesystem::path ProgramFile(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !self.empty()) return self;
  if (argv0 == nullptr || *argv0 == '\0') return {};
  return std::filesystem::absolute(argv0, error);
}

}  // namespace

void StartTranslation(const char* argv0) {
  std::setlocale(LC_ALL, "");
  // Numbers stay as scripts, traces and other programs read them, whatever the language.
  std::setlocale(LC_NUMERIC, "C");
  const std::filesystem::path program = ProgramFile(argv0);
  if (program.empty()) return;
  const std::filesystem::path folder = (program.parent_path() / QUILLON_BIN_TO_LOCALE).lexically_normal();
  bindtextdomain(kDomain, folder.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
}

// The empty message is the catalogue's header in gettext, never a text of ours.
const char* Tr(const char* english) { return *english == '\0' ? english : dgettext(kDomain, english); }

#else

// Without libintl (the Windows builds) the tools speak English.
void StartTranslation(const char*) {}

const char* Tr(const char* english) { return english; }

#endif

std::string Fill(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
      if (index < values.size()) {
        filled += *(values.begin() + index);
        ++i;
        continue;
      }
    }
    filled += c;
  }
  return filled;
}

}  // namespace quillon::tools
