// The program's command line, as the real binary answers it: wrong usage
// ends it with status 2 before it takes the terminal or reads any setting;
// --help and --version end it with 0 whatever else is given.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace {

const std::string Program = TESSARO_BINARY_DIR "/tessaro";

TEST(CommandLine, WrongUsageEndsWithTwoAndHelpOrVersionWithZero) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // the start of each
  };
  const Case cases[] = {
      {{"--port", "LPT5"}, 2, "", "tessaro: --port needs LPT1..LPT4 or COM1..COM4\nTry 'tessaro --help'.\n"},
      {{"--port"}, 2, "", "tessaro: --port needs LPT1..LPT4 or COM1..COM4\n"},
      {{"--bogus"}, 2, "", "tessaro: unknown option --bogus\n"},
      {{"--no-pause", "extra"}, 2, "", "tessaro: unexpected argument extra\n"},
      {{"--port=com2", "--no-pause", "--help"}, 0, "Usage: tessaro [--port SLOT] [--pause | --no-pause]", ""},
      {{"--pause", "--version"}, 0, "tessaro ", ""},
  };
  for (const Case& c : cases) {
    Process program(Program, c.args, ::testing::TempDir(), {"TESSARO_PORTS=LPT9=malformed"});
    EXPECT_EQ(program.finish(), c.status) << c.args[0];
    EXPECT_TRUE(program.out.starts_with(c.out)) << program.out;
    EXPECT_TRUE(program.err.starts_with(c.err)) << program.err;
  }
}

}  // namespace
