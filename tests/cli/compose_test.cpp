// quiltora-cli compose: option checks as the panel judges them, exit codes, and mosaics that
// are byte for byte the engine's for the same settings and seed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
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

// Tiles of both orientations, a target, and the database "db" holding the tiles.
void writeComposeInputs(const TempDir& dir) {
  // The folder has to exist before the first tile is written into it. The five colours give
  // portrait tiles, and the 40 x 30 picture is the one landscape tile.
  mkdir(dir.file("tiles").c_str(), 0755);
  const Rgb colours[] = {{200, 40, 30}, {30, 180, 60}, {40, 60, 220}, {230, 230, 90}, {20, 20, 20}};
  for (int i = 0; i < 5; ++i) dir.write("tiles/p" + std::to_string(i) + ".bmp", portraitTile(colours[i]));
  dir.write("tiles/wide.bmp", detailedBmp(40, 30, 9));
  dir.write("target.bmp", gradientTarget());
  importTiles(dir);
}

// The folder stays empty, without target.bmp or a database. A missing target alone would exit with
// 1, so exit code 2 shows that the options were judged before the files were looked for.
TEST(CliCompose, ValuesThePanelWouldCorrectAreRefused) {
  TempDir dir;
  struct Case {
    std::vector<std::string> options;
    // Text the error output must contain: the allowed range, the reason or the option's own name.
    std::string mentions;
  } cases[] = {
      {{"--scale", "0.05"}, "at least 0.1"},
      {{"--scale", ""}, "--scale"},
      {{"--fade-black", "101"}, "0 to 100"},
      {{"--fade-white", "-1"}, "--fade-white"},
      {{"--hue", "150"}, "--hue"},
      {{"--tint", "10000"}, "0 to 9999"},
      {{"--repeat-count", "10000"}, "--repeat-count"},
      {{"--repeat-percent", "101"}, "--repeat-percent"},
      {{"--repeat-percent", "half"}, "not a number"},
      {{"--seed", "4294967296"}, "0 to 4294967295"},
      {{"--seed", "-1"}, "--seed"},
      {{"--threads", "0"}, "1 to 256"},
      {{"--threads", "257"}, "--threads"},
      {{"--size", "huge"}, "small, normal or large"},
      {{"--type", "square"}, "portrait or landscape"},
      {{"--fast=1"}, "--fast"},
      {{"--colourful"}, "--colourful"},
      {{"--tint"}, "needs a value"},
  };
  for (const Case& c : cases) {
    // The options come after the two operands, which are complete, so the refusal can only come
    // from the option.
    const ProgramResult r = cli(joined({"compose", "db", "target.bmp"}, c.options), dir.path());
    EXPECT_EQ(r.exitCode, 2) << c.options[0];
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.options[0] << ": " << r.err;
    EXPECT_FALSE(dir.exists("QLTR_target.bmp"));
    EXPECT_FALSE(dir.exists("db.qdb")) << "nothing is read or written before the options pass";
  }
  // Too few and too many operands: none, one and three. The first list spells out its type because
  // the element type of the outer braces cannot be deduced from nested braces alone.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compose"}, {"compose", "db"}, {"compose", "db", "t.bmp", "extra"}})
    EXPECT_EQ(cli(args, dir.path()).exitCode, 2) << args.size();
}

TEST(CliCompose, ComposesDeterministicallyAndSaysWhatItDid) {
  installAlignedHooks();
  TempDir dir;
  writeComposeInputs(dir);
  const ProgramResult r = cli({"compose", "db", "target.bmp", "--seed", "7"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Both messages are searched for as one string, so they must be consecutive lines with nothing
  // printed between them.
  EXPECT_NE(r.err.find("Saving result: QLTR_target.bmp\nFinished! New version saved...\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nProcessing: "), std::string::npos) << "off a terminal every step is a line";
  // A seed given by the caller is not reported. The unseeded run below must report the one it
  // used.
  EXPECT_EQ(r.err.find("Seed:"), std::string::npos);
  const std::vector<unsigned char> first = dir.read("QLTR_target.bmp");
  // 54 bytes are the two headers of a 24-bit BMP (14 + 40), so a larger file holds pixel data too.
  // The comparisons below would mean little with a file of headers alone.
  ASSERT_GT(first.size(), 54u);

  // The seed is the same but written with an equals sign, while the thread count, output name and
  // quiet mode differ. Equal bytes show that none of these affects the mosaic.
  const ProgramResult again = cli(
      {"compose", "db", "target.bmp", "--seed=7", "--threads", "3", "--output", "again.bmp", "--quiet"}, dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(dir.read("again.bmp"), first);

  // Without --seed the bytes are not predictable, so only the exit code and the presence of the
  // seed line are checked.
  const ProgramResult unseeded = cli({"compose", "db", "target.bmp", "--output", "clock.bmp"}, dir.path());
  EXPECT_EQ(unseeded.exitCode, 0);
  EXPECT_NE(unseeded.err.find("Seed: "), std::string::npos) << unseeded.err;

  const ProgramResult fast =
      cli({"compose", "db", "target.bmp", "--seed", "7", "--fast", "--output", "fast.bmp"}, dir.path());
  EXPECT_EQ(fast.exitCode, 0);
  // With the same seed a different file proves that --fast reaches the placement. This relies on
  // tiles and a target for which the two comparators choose differently.
  EXPECT_NE(dir.read("fast.bmp"), first);
}

TEST(CliCompose, EveryThreadCountAndTheScalarPathWriteTheSameFile) {
  TempDir dir;
  writeComposeInputs(dir);
  // "accurate" is only a label for failure messages and is never passed on, as that comparator is
  // the default. Only "--fast" is added to the command line.
  for (const std::string comparator : {"accurate", "--fast"}) {
    std::vector<std::string> base = {"compose", "db", "target.bmp", "--seed", "11", "--quiet"};
    if (comparator == "--fast") base.push_back(comparator);
    auto composeWith = [&](const std::vector<std::string>& extra, const std::string& output) {
      const ProgramResult r = cli(joined(base, extra, {"--output", output}), dir.path());
      // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
      // returns a value.
      EXPECT_EQ(r.exitCode, 0) << r.err;
      return dir.read(output);
    };
    const std::vector<unsigned char> one = composeWith({"--threads", "1"}, "one.bmp");
    ASSERT_GT(one.size(), 54u);
    // 256 is the highest count the option accepts. Each round writes to many.bmp again, so the
    // exit code check in composeWith is what catches a run that left the previous round's file in
    // place.
    for (const char* threads : {"2", "3", "7", "256"})
      EXPECT_EQ(composeWith({"--threads", threads}, "many.bmp"), one) << comparator << " " << threads;
    EXPECT_EQ(composeWith({}, "all.bmp"), one) << comparator << ", all hardware threads";
    // The variable is set in the test's own environment, from which the started program inherits
    // it. It must be cleared before the next comparator, or that round's reference file would come
    // from the scalar path as well and the comparison would prove nothing.
    setenv("QUILTORA_SCALAR", "1", 1);
    const std::vector<unsigned char> scalar = composeWith({"--threads", "8"}, "scalar.bmp");
    unsetenv("QUILTORA_SCALAR");
    EXPECT_EQ(scalar, one) << comparator << ", scalar path";
  }
}

// Every option reaches the run as the panel would hand it over: the batch tool's file is the
// engine's own result for the same settings, parsed with the panel's conversions.
TEST(CliCompose, OptionsGiveTheEnginesBytes) {
  installAlignedHooks();
  TempDir dir;
  writeComposeInputs(dir);
  const ProgramResult r =
      cli({"compose", "db",           "target.bmp",  "--seed",          "99",     "--scale",
           "2.5",     "--fade-black", "30",          "--no-fade-white", "--tint", "150.7",
           "--hue",   "25",           "--no-mirror", "--repeat-count",  "3",      "--repeat-percent",
           "20.5",    "--output",     "cli.bmp"},
          dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // Starting from the initial settings keeps everything the command line does not mention at its
  // default on both sides.
  CompositionSettings s = initialCompositionSettings();
  // The same texts as on the command line go through the conversions, instead of being written as
  // numbers, so any rounding is the same on both sides.
  s.pictureScale = parseScale("2.5");
  s.fadeToBlackLimit = parsePercent("30");
  s.modeEnabled[AdjustmentMode::FadeToWhite] = false;
  s.tintLimit = parsePercent("150.7");
  s.hueShiftLimit = parsePercent("25");
  s.mirror = false;
  s.repeatCount = parseCount("3");
  s.repeatFraction = parsePercent("20.5");
  // The seed repeats the 99 above, and default placement options match a command line without
  // --fast or --threads. The macro is needed because a fatal failure inside the helper returns
  // only from the helper, and the test would go on to compare files.
  ASSERT_NO_FATAL_FAILURE(composeInProcess(dir, s, PlacementOptions{}, 99, "engine.bmp"));
  EXPECT_EQ(dir.read("cli.bmp"), dir.read("engine.bmp"));
}

TEST(CliCompose, NothingToTryExitsThreeWithoutAFile) {
  installAlignedHooks();
  TempDir dir;
  writeComposeInputs(dir);
  // This database holds two portrait tiles and nothing else, so a landscape run finds no candidate
  // although the database is not empty.
  ASSERT_EQ(cli({"import", "portraits", "tiles/p0.bmp", "tiles/p1.bmp"}, dir.path()).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"compose", "empty", "target.bmp", "--seed", "1"}, "a database that does not exist yet is empty"},
      {{"compose", "portraits", "target.bmp", "--type", "landscape"}, "no MiniPic of the run's orientation"},
      {{"compose", "db", "target.bmp", "--no-fade-black", "--no-fade-white", "--no-tint", "--no-hue"},
       "every mode switched off"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = cli(c.args, dir.path());
    EXPECT_EQ(r.exitCode, 3) << c.why << ": " << r.err;
    EXPECT_NE(r.err.find("Finished! No aspect-ratio correct pictures found!"), std::string::npos) << c.why;
    EXPECT_FALSE(dir.exists("QLTR_target.bmp")) << c.why;
  }
  // The case with every mode switched off is run again. The whole error output is compared this
  // time, so any other line, such as progress, would fail the test.
  std::vector<std::string> quiet = cases[2].args;
  quiet.push_back("--quiet");
  const ProgramResult r = cli(quiet, dir.path());
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "Finished! No aspect-ratio correct pictures found!\n") << "the reason for 3 is kept";
}

TEST(CliCompose, UnreadableInputsAndUnwritableOutputsExitOne) {
  installAlignedHooks();
  TempDir dir;
  writeComposeInputs(dir);
  // A folder with the database's file name: the name exists but cannot be read as a file, unlike a
  // missing database, which counts as empty.
  mkdir(dir.file("folder.qdb").c_str(), 0755);
  // The text has the BMP signature but is only 19 bytes long, so it ends inside the headers.
  dir.write("broken.bmp", std::string("BM but nothing more"));
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"compose", "db", "missing.bmp"}, "missing.bmp"},
      {{"compose", "db", "broken.bmp"}, "broken.bmp"},
      {{"compose", "folder", "target.bmp"}, "folder.qdb"},
      {{"compose", "db", "target.bmp", "--output", "out.gif"}, "out.gif"},
      {{"compose", "db", "target.bmp", "--output", "no-such-folder/out.bmp"}, "no-such-folder/out.bmp"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = cli(c.args, dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.mentions;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("QLTR_missing.bmp"));
    EXPECT_FALSE(dir.exists("QLTR_broken.bmp"));
    EXPECT_FALSE(dir.exists("out.gif"));
  }
  // A scale that would make the mosaic exceed the picture caps is a value out of range.
  const ProgramResult big = cli({"compose", "db", "target.bmp", "--scale", "1e7"}, dir.path());
  // The value passes the lower limit of 0.1 and is too large only for the size of this target. It
  // still counts as a wrong option (2), not as a file failure (1).
  EXPECT_EQ(big.exitCode, 2);
  EXPECT_NE(big.err.find("Too Big!"), std::string::npos) << big.err;
  EXPECT_NE(big.err.find("--scale"), std::string::npos) << big.err;
}

// quiltora-cli compose against the panel's field checks at the ends of their ranges, and the
// default result name.
std::vector<unsigned char> tile(int width, int height, std::uint8_t red) {
  // Tiles of one size differ only in red. Green and blue grow by 6 a pixel and stay within a byte
  // up to 43 pixels a side: the 30 x 40 tiles reach 29 * 6 = 174 and 39 * 6 = 234.
  return bmpFile(width, height, [red](int x, int y) {
    return Rgb{red, static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 6)};
  });
}

// Two portrait tiles in the database "db" and a 24 x 32 target (four Small cells at scale 1).
void writeTwoTileInputs(const TempDir& dir) {
  dir.write("p0.bmp", tile(30, 40, 200));
  dir.write("p1.bmp", tile(30, 40, 40));
  // The gradients stay below 256 at this size: 23 * 9 = 207 and 31 * 7 = 217.
  dir.write("target.bmp", bmpFile(24, 32, [](int x, int y) {
              return Rgb{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 7), 90};
            }));
  const ProgramResult r = cli({"import", "db", "p0.bmp", "p1.bmp"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The panel judges a field by its whole-number part. A number beyond 32 bits is above any
// range, however it would wrap: 4294967296 is not 0 and 4294967396 is not 100.
TEST(CliComposeRanges, WholeNumberPartDecidesAtTheEnds) {
  TempDir dir;
  writeTwoTileInputs(dir);
  // Some refused values would land in range if cut to 32 bits: 4294967305 would become 9 and
  // -4294967196 would become 100. 2147483648 is one above the largest signed 32-bit number, and
  // the twenty nines do not fit 64 bits either. The accepted fractions count as their whole part:
  // 100.5 as 100, -0.5 as 0 and 9999.9 as 9999.
  struct Case {
    std::vector<std::string> options;
    int exitCode;
  } cases[] = {
      {{"--repeat-count", "4294967296"}, 2},
      {{"--repeat-count", "2147483648"}, 2},
      {{"--tint", "4294967305"}, 2},
      {{"--hue", "4294967396"}, 2},
      {{"--fade-black", "-4294967196"}, 2},
      {{"--repeat-percent", "99999999999999999999"}, 2},
      {{"--fade-black", "100.5"}, 0},
      {{"--fade-white", "-0.5"}, 0},
      {{"--tint", "9999.9"}, 0},
      {{"--repeat-count", "9999"}, 0},
      {{"--repeat-percent", "0"}, 0},
  };
  for (const Case& c : cases) {
    const ProgramResult r =
        cli(joined({"compose", "db", "target.bmp", "--seed", "5", "--scale", "1", "--output", "out.bmp"}, c.options),
            dir.path());
    // Reads the second element, so every case here needs an option and a separate value.
    const std::string what = c.options[0] + " " + c.options[1];
    EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.err;
    if (c.exitCode == 2) {
      EXPECT_NE(r.err.find(c.options[0]), std::string::npos) << what << ": " << r.err;
      EXPECT_FALSE(dir.exists("out.bmp")) << what;
    } else {
      EXPECT_TRUE(dir.exists("out.bmp")) << what;
    }
    // Removes the result of an accepted case, so that the next case's check for the file cannot be
    // met or spoilt by an old one. After a refused case there is nothing to remove, and the error
    // is ignored.
    std::remove(dir.file("out.bmp").c_str());
  }
}

// The default result is "QLTR_" and the target's file name with its last three characters
// replaced by "bmp", in the current folder whatever folder the target is in.
TEST(CliComposeRanges, DefaultResultNameComesFromTheTargetsFileName) {
  TempDir dir;
  writeTwoTileInputs(dir);
  mkdir(dir.file("pics").c_str(), 0755);
  // The same picture under an upper-case extension, so the change from "BMP" to "bmp" shows in the
  // result's name.
  dir.write("pics/Sea.BMP", dir.read("target.bmp"));
  const ProgramResult r = cli({"compose", "db", "pics/Sea.BMP", "--seed", "5", "--scale", "1"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The message gives the file name without its folder and keeps its case.
  EXPECT_NE(r.err.find("Loading: Sea.BMP"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Saving result: QLTR_Sea.bmp"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.exists("QLTR_Sea.bmp"));
  // The program runs in the folder above pics, so a result placed beside the target would show up
  // here.
  EXPECT_FALSE(dir.exists("pics/QLTR_Sea.bmp"));
}

}  // namespace
