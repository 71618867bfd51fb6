#pragma once
// The tools' own messages in the user's language. Every message is written in English in the
// source and looked up in the catalogue "quillon" (po/ru.po), which is found beside the program
// (../share/locale), so that a moved tree still speaks the user's language. The system's fixed
// texts (stage results, log lines, the library's texts) never pass through here.
#include <initializer_list>
#include <string>
#include <string_view>

namespace quillon::tools {

// Reads the locale from the environment and opens the catalogue for the program at `argv0`.
// Call once, first thing in main. Without a catalogue (or on a build without gettext) every
// message stays English.
void StartTranslation(const char* argv0);

// The message in the user's language; `english` itself when the catalogue lacks it. Literals
// only, so that xgettext finds them (keyword Tr).
const char* Tr(const char* english);

// `text` with %1, %2, ... replaced by `values` in order of their numbers, so that a translation
// may put them where its language wants them: Fill(Tr("cannot read %1: %2"), {path, why}).
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace quillon::tools
