#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace quillon::tools {
namespace {

struct Parsed {
  std::optional<int> status;
  std::string out, err;
  int port = 0;
  bool fast = false;
  std::string file;
};

// A tool with a number, a flag and one plain argument that must be given.
Parsed Parse(std::vector<const char*> arguments) {
  Parsed parsed;
  CommandLine line("plc-tool", "usage: plc-tool [--fast] [--port N] FILE\n");
  line.Flag("--fast", [&parsed] { parsed.fast = true; });
  line.Number("--port", "a COM port number", 1, 255, parsed.port);
  line.Argument("program file", true, parsed.file);
  arguments.insert(arguments.begin(), "plc-tool");
  std::ostringstream out, err;
  parsed.status = line.Parse(static_cast<int>(arguments.size()), arguments.data(), out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLineTest, ReadsOptionsAndTheArgumentInAnyOrder) {
  const Parsed parsed = Parse({"a.dvp", "--port", "7", "--fast"});
  EXPECT_EQ(parsed.status, std::nullopt) << parsed.err;
  EXPECT_EQ(parsed.port, 7);
  EXPECT_TRUE(parsed.fast);
  EXPECT_EQ(parsed.file, "a.dvp");
  EXPECT_EQ(parsed.out + parsed.err, "");
}

TEST(CommandLineTest, HelpAndVersionEndTheToolWithZero) {
  for (const char* option : {"--help", "-h"}) {
    const Parsed help = Parse({"--port", "x", option});  // what comes after a mistake is not read
    EXPECT_EQ(help.status, 2) << option;
    const Parsed first = Parse({option, "--port", "x"});
    EXPECT_EQ(first.status, 0) << option;
    EXPECT_EQ(first.out, "usage: plc-tool [--fast] [--port N] FILE\n");
  }
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("plc-tool ") + QUILLON_VERSION + "\n");
}

TEST(CommandLineTest, AMistakeIsOneLineThatPointsToHelp) {
  struct Case {
    std::vector<const char*> arguments;
    const char* err;
  };
  const Case cases[] = {
      {{"a.dvp", "--port"}, "plc-tool: --port needs a COM port number from 1 to 255; try 'plc-tool --help'\n"},
      {{"--port", "0", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not '0'; try 'plc-tool --help'\n"},
      {{"--port", "3x", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not '3x'; try 'plc-tool --help'\n"},
      {{"--port", "", "a.dvp"},
       "plc-tool: --port needs a COM port number from 1 to 255, not ''; try 'plc-tool --help'\n"},
      {{"--slow", "a.dvp"}, "plc-tool: unknown option --slow; try 'plc-tool --help'\n"},
      {{"a.dvp", "b.dvp"}, "plc-tool: one program file at a time, not 'a.dvp' and 'b.dvp'; try 'plc-tool --help'\n"},
      {{"--fast"}, "plc-tool: no program file given; try 'plc-tool --help'\n"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.status, kExitUsage) << c.err;
    EXPECT_EQ(parsed.err, c.err);
    EXPECT_EQ(parsed.out, "");
  }
}

}  // namespace
}  // namespace quillon::tools
