/*
 * Tests CommandLine, which parses a tool's arguments into variables bound when the tool's options
 * and argument are declared, and returns no status when the tool should run or an exit status when
 * it should stop. Every test builds the same sample tool through Tool and runs it through Parse,
 * which captures both output streams. The cases check the accepted forms of a line, that help and
 * version stop with zero, the exact help text, and the single line of error text written for each
 * kind of mistake.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace quillon::tools {
namespace {

// What one parse left behind. status stays empty when the line was accepted, and port, fast and
// file start at their defaults, so a case can see what was never set.
struct Parsed {
  std::optional<int> status;
  std::string out, err;
  int port = 0;
  bool fast = false;
  std::string file;
};

// A tool with a number, a flag and one plain argument that must be given.
CommandLine Tool(Parsed& parsed) {
  // The usage text here becomes the first help line after "usage: plc-tool", and the description
  // follows it.
  CommandLine line("plc-tool", {"[--fast] [--port N] FILE"}, "Does what a tool does.\n");
  line.Flag("--fast", {"", "goes fast"}, [&parsed] { parsed.fast = true; });
  // In the descriptor, "N" is the value name and "the emulator" is the default text, shown as
  // "(default the emulator)" in the help. "a COM port number" and the range 1 to 255 make up the
  // error text, for example "needs a COM port number from 1 to 255, not '0'".
  line.Number("--port", {"N", "the port to use", "the emulator"}, "a COM port number", 1, 255, parsed.port);
  // The true makes FILE required, so a line without it fails with "no program file given".
  // "program file" also words the error for a second plain word.
  line.Argument({"FILE", "the program"}, "program file", true, parsed.file);
  return line;
}

// Each call starts from a fresh Parsed and a fresh tool, so no value carries over between cases.
Parsed Parse(std::vector<const char*> arguments) {
  Parsed parsed;
  const CommandLine line = Tool(parsed);
  // The tool's name goes in front as the first element, because Parse is given argc and argv as a
  // program receives them.
  arguments.insert(arguments.begin(), "plc-tool");
  std::ostringstream out, err;
  parsed.status = line.Parse(static_cast<int>(arguments.size()), arguments.data(), out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLineTest, ReadsOptionsAndTheArgumentInAnyOrder) {
  // The plain argument comes first and the options follow it, so option order and placement do not
  // matter.
  const Parsed parsed = Parse({"a.dvp", "--port", "7", "--fast"});
  EXPECT_EQ(parsed.status, std::nullopt) << parsed.err;
  EXPECT_EQ(parsed.port, 7);
  EXPECT_TRUE(parsed.fast);
  EXPECT_EQ(parsed.file, "a.dvp");
  // A line that is accepted prints nothing on either stream.
  EXPECT_EQ(parsed.out + parsed.err, "");
}

// Each way of writing a line that the tool takes, and what it reads from it.
TEST(CommandLineTest, TakesTheUsualFormsOfALine) {
  struct Case {
    std::vector<const char*> arguments;
    int port;
    bool fast;
    const char* file;
  };
  const Case cases[] = {
      {{"--port=7", "a.dvp"}, 7, false, "a.dvp"},
      {{"--port", "7", "a.dvp"}, 7, false, "a.dvp"},
      {{"--port", "3", "--port=9", "a.dvp"}, 9, false, "a.dvp"},  // the last one given counts
      {{"--fast", "--", "-x.dvp"}, 0, true, "-x.dvp"},           // a file that looks like an option
      {{"--", "--fast"}, 0, false, "--fast"},
      {{"-"}, 0, false, "-"},  // standard input, for a tool that reads it
  };
  // The first word of each case labels its failures, because no case has its own name.
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.status, std::nullopt) << c.arguments.front() << ": " << parsed.err;
    EXPECT_EQ(parsed.port, c.port) << c.arguments.front();
    EXPECT_EQ(parsed.fast, c.fast) << c.arguments.front();
    EXPECT_EQ(parsed.file, c.file) << c.arguments.front();
  }
}

TEST(CommandLineTest, HelpAndVersionEndTheToolWithZero) {
  Parsed unused;
  // What -h or --help prints must equal Help() exactly.
  const std::string help = Tool(unused).Help();
  for (const char* option : {"--help", "-h"}) {
    const Parsed late = Parse({"--port", "x", option});  // what comes after a mistake is not read
    EXPECT_EQ(late.status, 2) << option;
    const Parsed first = Parse({option, "--port", "x"});
    EXPECT_EQ(first.status, 0) << option;
    EXPECT_EQ(first.out, help);
    EXPECT_EQ(first.err, "");
  }
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.status, 0);
  // QUILLON_VERSION is a string macro that is pasted in after the tool's name.
  EXPECT_EQ(version.out, std::string("plc-tool ") + QUILLON_VERSION + "\n");
}

// The help: the form of the command, what it does, every option a line with its default, and
// the exit statuses last.
TEST(CommandLineTest, TheHelpNamesEveryOptionWithItsDefault) {
  Parsed unused;
  // The built-in -h, --help and --version come before the tool's own options, which keep the order
  // they were declared in. Descriptions start in one padded column.
  EXPECT_EQ(Tool(unused).Help(),
            "usage: plc-tool [--fast] [--port N] FILE\n"
            "Does what a tool does.\n"
            "\n"
            "Arguments:\n"
            "  FILE                 the program\n"
            "\n"
            "Options:\n"
            "  -h, --help           prints this help\n"
            "  --version            prints the version\n"
            "  --fast               goes fast\n"
            "  --port N             the port to use (default the emulator)\n"
            "\n"
            "Exit status: 0 done, 1 failed, 2 wrong usage.\n");
}

TEST(CommandLineTest, AMistakeIsOneLineThatPointsToHelp) {
  struct Case {
    std::vector<const char*> arguments;
    const char* err;
  };
  // An option with no value, as in "--port" or "--port=", gives the range without a "not '...'"
  // part. A value that is given, even an empty one, is quoted back. "-x.dvp" fails as an unknown
  // option unless "--" comes before it.
  const Case cases[] = {
      {{"a.dvp", "--port"}, "plc-tool: --port needs a COM port number from 1 to 255; try 'plc-tool --help'\n"},
      {{"a.dvp", "--port="}, "plc-tool: --port needs a COM port number from 1 to 255; try 'plc-tool --help'\n"},
      {{"--port", "0", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not '0'; try 'plc-tool --help'\n"},
      {{"--port=256", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not '256'; try 'plc-tool --help'\n"},
      {{"--port", "3x", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not '3x'; try 'plc-tool --help'\n"},
      {{"--port", "", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not ''; try 'plc-tool --help'\n"},
      {{"--port", "-1", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not '-1'; try 'plc-tool --help'\n"},
      {{"--slow", "a.dvp"}, "plc-tool: unknown option --slow; try 'plc-tool --help'\n"},
      {{"-x.dvp"}, "plc-tool: unknown option -x.dvp; try 'plc-tool --help'\n"},
      {{"--fast=1", "a.dvp"}, "plc-tool: --fast takes no value; try 'plc-tool --help'\n"},
      {{"a.dvp", "b.dvp"}, "plc-tool: one program file at a time, not 'a.dvp' and 'b.dvp'; try 'plc-tool --help'\n"},
      {{"a.dvp", "--", "-b.dvp"},
       "plc-tool: one program file at a time, not 'a.dvp' and '-b.dvp'; try 'plc-tool --help'\n"},
      {{"--fast"}, "plc-tool: no program file given; try 'plc-tool --help'\n"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    // The status and the error text are checked, and stdout must stay empty.
    EXPECT_EQ(parsed.status, kExitUsage) << c.err;
    EXPECT_EQ(parsed.err, c.err);
    EXPECT_EQ(parsed.out, "");
  }
}

// A tool without a plain argument names a word it does not take.
TEST(CommandLineTest, AToolWithoutArgumentRefusesAPlainWord) {
  // The value here is unsigned, which shows that Number also binds unsigned variables.
  unsigned count = 0;
  CommandLine line("plc-tool", {"[--count N]"}, "");
  line.Number("--count", {"N", "how many"}, "a count", 1, 9, count);
  const char* arguments[] = {"plc-tool", "--count", "3", "extra"};
  std::ostringstream out, err;
  // argc is written out as 4 to match the array. With no Argument declared, the word "extra" is
  // refused with its own message.
  EXPECT_EQ(line.Parse(4, arguments, out, err), kExitUsage);
  EXPECT_EQ(err.str(), "plc-tool: unexpected argument 'extra'; try 'plc-tool --help'\n");
}

}  // namespace
}  // namespace quillon::tools
