/*
 * Parses Value Change Dump text into a VcdDump in one pass over its blank-separated words. ReadVcd
 * maps identifier codes to names while reading the definitions, then reads time stamps and 0/1 or
 * binary changes and turns each code back into its name. SectionWords consumes a section up to
 * $end, and ReadBits turns a bit string into a number. The first problem ends the read, with its
 * reason in the error string.
 */
#include "VcdReader.h"

#include <sstream>

namespace quillon::test {
namespace {

// The words of a section up to its $end.
bool SectionWords(std::istream& in, std::vector<std::string>& words) {
  // Cleared so that a reused vector holds only this section; returns false when the text ends
  // before $end.
  words.clear();
  for (std::string word; in >> word;) {
    if (word == "$end") return true;
    words.push_back(word);
  }
  return false;
}

bool ReadBits(const std::string& bits, std::uint32_t& value) {
  value = 0;
  // Between 1 and 32 digits fit the result, most significant first: "101" gives 1, then 2, then 5.
  if (bits.empty() || bits.size() > 32) return false;
  for (char c : bits) {
    if (c != '0' && c != '1') return false;
    value = (value << 1) | static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

}  // namespace

bool ReadVcd(const std::string& text, VcdDump& dump, std::string& error) {
  // Each call starts from an empty dump; on failure, whatever was read before the problem stays in
  // it.
  dump = {};
  std::istringstream in(text);
  std::map<std::string, std::string> names;  // by identifier code
  std::vector<std::string> words;
  bool definitions = true, timed = false;
  std::uint64_t time = 0;
  auto fail = [&error](const std::string& why) {
    error = why;
    return false;
  };
  for (std::string word; in >> word;) {
    if (definitions) {
      if (word == "$var") {
        // In "$var wire 8 # count $end", words[1] is the width, words[2] the code and words[3] the
        // name; any words after the name are ignored.
        if (!SectionWords(in, words) || words.size() < 4) return fail("a $var without type, width, code and name");
        const unsigned width = static_cast<unsigned>(std::stoul(words[1]));
        if (width == 0 || names.count(words[2]) != 0) return fail("bad or repeated variable " + words[2]);
        names[words[2]] = words[3];
        dump.widths[words[3]] = width;
      } else if (word == "$timescale") {
        if (!SectionWords(in, words)) return fail("an unclosed $timescale");
        for (const std::string& w : words) dump.timescale += w;
      } else if (word == "$enddefinitions") {
        if (!SectionWords(in, words)) return fail("an unclosed $enddefinitions");
        definitions = false;
      } else if (word == "$date" || word == "$version" || word == "$comment" || word == "$scope" ||
                 word == "$upscope") {
        if (!SectionWords(in, words)) return fail("an unclosed " + word);
      } else {
        return fail("unexpected '" + word + "' among the definitions");
      }
      continue;
    }
    // These only frame blocks of values, so the values inside them are read like any other change.
    if (word == "$dumpvars" || word == "$end" || word == "$dumpall") continue;
    if (word == "$comment") {
      if (!SectionWords(in, words)) return fail("an unclosed $comment");
      continue;
    }
    if (word[0] == '#') {
      const std::uint64_t next = std::stoull(word.substr(1));
      // Equal stamps pass; only a smaller stamp after a first one fails.
      if (timed && next < time) return fail("time goes back at " + word);
      time = next;
      timed = true;
      dump.endTime = time;
      continue;
    }
    if (!timed) return fail("a value before the first time stamp");
    std::string code;
    std::uint32_t value = 0;
    if (word[0] == 'b' || word[0] == 'B') {
      if (!ReadBits(word.substr(1), value) || !(in >> code)) return fail("a bad vector value " + word);
    } else if (word[0] == '0' || word[0] == '1') {
      value = static_cast<std::uint32_t>(word[0] - '0');
      code = word.substr(1);
    } else {
      return fail("an unreadable value " + word);
    }
    const auto name = names.find(code);
    if (name == names.end()) return fail("a change of the undeclared code " + code);
    dump.changes.push_back({time, name->second, value});
  }
  if (definitions) return fail("no $enddefinitions");
  return true;
}

}  // namespace quillon::test
