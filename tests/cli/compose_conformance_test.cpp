// quiltora-cli compose against the panel's field checks at the ends of their ranges, and the
// default result name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/database/picture_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramResult cli(std::vector<std::string> args, const std::string& dir) {
  args.insert(args.begin(), QUILTORA_CLI_PATH);
  return runProgram(args, dir);
}

std::vector<unsigned char> tile(int width, int height, std::uint8_t red) {
  return bmpFile(width, height, [red](int x, int y) {
    return Rgb{red, static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 6)};
  });
}

// Two portrait tiles in the database "db" and a 24 x 32 target (four Small cells at scale 1).
void writeInputs(const TempDir& dir) {
  dir.write("p0.bmp", tile(30, 40, 200));
  dir.write("p1.bmp", tile(30, 40, 40));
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
  writeInputs(dir);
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
    std::vector<std::string> args = {"compose", "db", "target.bmp", "--seed", "5", "--scale", "1",
                                     "--output", "out.bmp"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult r = cli(args, dir.path());
    const std::string what = c.options[0] + " " + c.options[1];
    EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.err;
    if (c.exitCode == 2) {
      EXPECT_NE(r.err.find(c.options[0]), std::string::npos) << what << ": " << r.err;
      EXPECT_FALSE(dir.exists("out.bmp")) << what;
    } else {
      EXPECT_TRUE(dir.exists("out.bmp")) << what;
    }
    std::remove(dir.file("out.bmp").c_str());
  }
}

// The default result is "QLTR_" and the target's file name with its last three characters
// replaced by "bmp", in the current folder whatever folder the target is in.
TEST(CliComposeRanges, DefaultResultNameComesFromTheTargetsFileName) {
  TempDir dir;
  writeInputs(dir);
  mkdir(dir.file("pics").c_str(), 0755);
  dir.write("pics/Sea.BMP", dir.read("target.bmp"));
  const ProgramResult r = cli({"compose", "db", "pics/Sea.BMP", "--seed", "5", "--scale", "1"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Loading: Sea.BMP"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Saving result: QLTR_Sea.bmp"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.exists("QLTR_Sea.bmp"));
  EXPECT_FALSE(dir.exists("pics/QLTR_Sea.bmp"));
}

}  // namespace
