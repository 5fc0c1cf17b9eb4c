// quiltora-cli compose's placement options: values out of range, combinations that cannot
// run and files that clash are refused before anything is read; with them the batch tool's
// mosaic is the engine's for the same options, and the records and the report's figures
// are written after the mosaic; a run that must be streamed keeps the limits and the
// records under the rule and is refused under the best placement; --plan shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/engine_events.h"
#include "common/generator.h"
#include "composer/composition_run.h"
#include "database/database_file.h"
#include "tests/cli/compose_fixture.h"
#include "tests/database/database_test_support.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

// Twelve portrait tiles of their own colours, a target, and the database "db" holding them.
void writeInputs(const TempDir& dir) {
  mkdir(dir.file("tiles").c_str(), 0755);
  for (int i = 0; i < 12; ++i) {
    const Rgb colour{static_cast<std::uint8_t>(i * 67 + 30), static_cast<std::uint8_t>(i * 131 + 90),
                     static_cast<std::uint8_t>(i * 29 + 200)};
    dir.write("tiles/p" + std::to_string(i) + ".bmp", portraitTile(colour));
  }
  dir.write("target.bmp", gradientTarget());
  importTiles(dir);
}

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

TEST(CliPlacement, ValuesAndCombinationsThatCannotRunAreRefused) {
  TempDir dir;
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    std::string mentions;
  } cases[] = {
      {{"--max-uses", "0"}, 2, "1 to 2147483647"},
      {{"--max-uses", "2147483648"}, 2, "--max-uses"},
      {{"--max-uses", "-3"}, 2, "--max-uses"},
      {{"--min-distance", "0"}, 2, "1 to 9999"},
      {{"--min-distance", "10000"}, 2, "--min-distance"},
      {{"--placement", "greedy"}, 2, "rule or best"},
      {{"--placement", "best", "--min-distance", "2"}, 2, "--placement rule only"},
      {{"--placement", "best", "--stream"}, 2, "--stream works with --placement rule only"},
      {{"--report", "heat.bmp"}, 2, "PNG"},
      {{"--manifest", ""}, 2, "needs a file name"},
      {{"--credits", "QLTR_target.bmp"}, 2, "already writes"},
      {{"--manifest", "x.csv", "--credits", "x.csv"}, 2, "already writes"},
      {{"--manifest", "missing/x.csv"}, 1, "missing/x.csv"},
      {{"--report"}, 2, "needs a value"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = cli(joined({"compose", "db", "target.bmp"}, c.options), dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.options[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.options[0] << ": " << r.err;
    EXPECT_FALSE(dir.exists("db.qdb")) << "nothing is read or written before the options pass";
    EXPECT_FALSE(dir.exists("QLTR_target.bmp"));
  }
}

TEST(CliPlacement, OptionsGiveTheEnginesBytesAndTheRecordsFollow) {
  installAlignedHooks();
  TempDir dir;
  writeInputs(dir);
  struct Case {
    std::vector<std::string> options;
    PlacementOptions placement;
  } cases[] = {
      {{"--max-uses", "3", "--min-distance", "1"}, {3, 1, PlacementMode::Rule, true}},
      {{"--placement", "best"}, {0, 0, PlacementMode::Best, true}},
      {{"--placement=best", "--max-uses=2"}, {2, 0, PlacementMode::Best, true}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> records = {"--output",  "cli.bmp",      "--manifest", "cells.csv",
                                              "--credits", "credits.json", "--report",   "report.png"};
    const ProgramResult r = cli(joined({"compose", "db", "target.bmp", "--seed", "4"}, records, c.options), dir.path());
    ASSERT_EQ(r.exitCode, 0) << c.options[0] << ": " << r.err;
    EXPECT_NE(r.err.find("Report: 108 cells, mean score "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" distinct MiniPics; the most repeated fills "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cells no MiniPic reached\n"), std::string::npos) << r.err;
    const std::vector<unsigned char> manifest = dir.read("cells.csv");
    EXPECT_EQ(lines(std::string(manifest.begin(), manifest.end())), 109);
    EXPECT_EQ(dir.read("credits.json").front(), '{');
    const std::vector<unsigned char> png = dir.read("report.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

    ASSERT_NO_FATAL_FAILURE(composeInProcess(dir, initialCompositionSettings(), c.placement, 4, "engine.bmp"));
    EXPECT_EQ(dir.read("cli.bmp"), dir.read("engine.bmp")) << c.options[0];
  }
}

// A mosaic of two passes of Large tiles, whose run in memory takes a few megabytes more than
// streamed: given less memory than the run in memory needs, the rule streams with the same
// limits and records as in memory, and the best placement, which needs the whole mosaic, is
// refused before anything is written.
TEST(CliPlacement, ARunThatMustBeStreamedKeepsTheLimitsOrIsRefusedUnderBest) {
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> base = {"compose", "db",      "target.bmp", "--seed",     "6", "--size",
                                         "large",   "--scale", "60",         "--max-uses", "2", "--min-distance",
                                         "1"};
  const auto compose = [&](const std::vector<std::string>& extra) { return cli(joined(base, extra), dir.path()); };
  const ProgramResult plan = compose({"--plan"});
  ASSERT_EQ(plan.exitCode, 0) << plan.err;
  EXPECT_NE(plan.out.find("  placing:  rule, at most 2 cells a MiniPic, no repeat within 1 cells\n"), std::string::npos)
      << plan.out;
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(plan.out, m, std::regex("memory:   peak ([0-9.]+) MB in memory, ([0-9.]+) MB streamed")))
      << plan.out;
  // Halfway between the two figures: both hold the process's own resident memory, which
  // moves by a megabyte or more from run to run.
  const double inMemory = std::stod(m[1].str()), streamedPeak = std::stod(m[2].str());
  ASSERT_GT(inMemory - streamedPeak, 4) << plan.out;
  const std::string tooLittle = std::to_string(static_cast<long long>((inMemory + streamedPeak) / 2 * 1e6));

  const ProgramResult memory = compose({"--output", "memory.bmp", "--manifest", "memory.csv"});
  ASSERT_EQ(memory.exitCode, 0) << memory.err;
  const ProgramResult streamed =
      compose({"--output", "streamed.bmp", "--manifest", "streamed.csv", "--memory", tooLittle});
  ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
  EXPECT_NE(streamed.err.find("Streamed: the run in memory would need"), std::string::npos) << streamed.err;
  EXPECT_TRUE(dir.read("streamed.bmp") == dir.read("memory.bmp"));
  EXPECT_TRUE(dir.read("streamed.csv") == dir.read("memory.csv"));

  std::vector<std::string> best = {"compose", "db",       "target.bmp", "--seed",     "6",
                                   "--size",  "large",    "--scale",    "60",         "--placement",
                                   "best",    "--output", "best.bmp",   "--manifest", "best.csv"};
  const ProgramResult fits = cli(best, dir.path());
  ASSERT_EQ(fits.exitCode, 0) << fits.err << ": in memory it runs";
  std::filesystem::remove(dir.file("best.bmp"));
  std::filesystem::remove(dir.file("best.csv"));
  best.insert(best.end(), {"--memory", tooLittle});
  const ProgramResult refused = cli(best, dir.path());
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_NE(refused.err.find("--placement best holds the mosaic in memory"), std::string::npos) << refused.err;
  EXPECT_FALSE(dir.exists("best.bmp"));
  EXPECT_FALSE(dir.exists("best.csv"));
  best.push_back("--plan");
  const ProgramResult planned = cli(best, dir.path());
  EXPECT_EQ(planned.exitCode, 2) << planned.err;
  EXPECT_NE(planned.out.find("  run:      streamed (chosen: the run in memory would not fit)\n"), std::string::npos)
      << planned.out;
  EXPECT_NE(planned.out.find("  placing:  best, the fewest uses a MiniPic that fill every cell"), std::string::npos)
      << planned.out;
  EXPECT_NE(planned.err.find("--placement best holds the mosaic in memory"), std::string::npos) << planned.err;
}

TEST(CliPlacement, QuietWritesTheRecordsAndPrintsNothing) {
  TempDir dir;
  writeInputs(dir);
  const ProgramResult r = cli({"compose", "db", "target.bmp", "--seed", "2", "--quiet", "--placement", "best",
                               "--report", "r.PNG", "--manifest", "m.json"},
                              dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.exists("r.PNG"));
  EXPECT_TRUE(dir.exists("m.json"));
}

}  // namespace
