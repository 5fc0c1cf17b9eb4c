// The batch tool's command line: help, version, usage errors and their exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CliUsage, HelpAndVersionGoToStdoutAndSucceed) {
  const ProgramResult help = cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"convert", "import", "list", "remove", "compose", "--seed", "--threads"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const ProgramResult version = cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind from position 0 can match only at the very start, so this is a prefix test and the text
  // after the name is free to change.
  EXPECT_EQ(version.out.rfind("quiltora-cli ", 0), 0u);
}

TEST(CliUsage, BadUsageExitsTwoWithAMessage) {
  // The first element spells out its type because the braced lists after it give the loop nothing
  // to deduce from; being empty, it is also the run without arguments.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"frobnicate"},
                                               {"convert", "only-one.bmp"},
                                               {"convert", "a.bmp", "b.bmp", "c.bmp"}}) {
    const ProgramResult r = cli(args);
    EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(CliConvert, FailuresExitOneAndLeaveNoOutput) {
  TempDir dir;
  dir.write("broken.bmp", std::string("BM not really a bitmap"));
  struct Case {
    std::string input, output, why;
  } cases[] = {
      {"missing.bmp", "out.bmp", "input does not exist"},      {"broken.bmp", "out.bmp", "input does not decode"},
      {"broken.bmp", "out.webp", "output type has no writer"}, {"broken.bmp", "out.pcx", "output type has no writer"},
      {"broken.bmp", "out.xyz", "output type unknown"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = cli({"convert", c.input, c.output}, dir.path());
    // The arguments are well formed here, so a failed run gives 1, not the 2 of bad usage.
    EXPECT_EQ(r.exitCode, 1) << c.why;
    // The message must name the file at fault: broken.bmp to out.bmp names the input, but to
    // out.webp the output, though the input is just as broken.
    EXPECT_NE(r.err.find(c.output == "out.bmp" ? c.input : c.output), std::string::npos) << c.why;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + c.output)) << c.why;
  }
}

}  // namespace
