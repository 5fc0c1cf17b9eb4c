// quiltora-cli compose --plan, --stream and --memory: the plan's figures for a run that fits
// and the refusal of one that does not (memory, the result's type), the scale it says would
// fit, streamed runs through the batch tool that write the run in memory's bytes, and the
// zoomable copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/compose_fixture.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

// Portrait and landscape tiles in the database "db", a 48 x 48 target and a flat 480 x 4 one
// (wide mosaics of few rows).
void writeInputs(const TempDir& dir) {
  mkdir(dir.file("tiles").c_str(), 0755);
  for (int i = 0; i < 4; ++i) {
    dir.write("tiles/p" + std::to_string(i) + ".bmp", detailedBmp(30, 40, i));
    dir.write("tiles/l" + std::to_string(i) + ".bmp", detailedBmp(40, 30, 10 + i));
  }
  dir.write("target.bmp", detailedBmp(48, 48, 21));
  dir.write("flat.bmp", detailedBmp(480, 4, 22));
  importTiles(dir);
}

// The number after "label" in text (a figure of the plan), or -1.
double figure(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return -1;
  return std::stod(m[1].str());
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::uint64_t freeBytes(const std::string& dir) {
  struct statvfs info {};
  return statvfs(dir.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize : 0;
}

// The grid, the passes, the sizes and the room of a run that fits, and nothing composed:
// no result, no file left by the calibration (its scratch goes to TMPDIR).
TEST(CliComposePlan, PrintsTheFiguresOfARunThatFitsAndComposesNothing) {
  TempDir dir;
  writeInputs(dir);
  mkdir(dir.file("scratch").c_str(), 0755);
  setenv("TMPDIR", dir.file("scratch").c_str(), 1);
  // Small portrait tiles at scale 30: 120 x 90 cells, 1440 x 1440 pixels, 273 rows a pass.
  const ProgramResult r = cli(
      {"compose", "db", "target.bmp", "--scale", "30", "--seed", "1", "--plan", "--output", "poster.bmp"}, dir.path());
  unsetenv("TMPDIR");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("grid:     120 x 90 cells; 4 of the database's 8 MiniPics are of this type"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("passes:   1 of 273 cell rows\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("output:   1440 x 1440 pixels"), std::string::npos) << r.out;
  // 54 bytes of header, then 1440 rows of 3 x 1440 bytes (no padding: 1440 is a multiple of 4).
  EXPECT_NE(r.out.find("file:     BMP 6.2 MB (6220854 bytes)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("limits:   BMP holds at most 4 GB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("run:      in memory\n"), std::string::npos) << r.out;
  const double inMemory = figure(r.out, "memory:   peak ([0-9.]+) MB in memory");
  const double streamed = figure(r.out, "MB in memory, ([0-9.]+) MB streamed");
  EXPECT_GT(inMemory, 8.3) << "at least the mosaic (8.3 MB) and its quarter: " << r.out;
  EXPECT_GT(streamed, 0) << r.out;
  EXPECT_LE(streamed, inMemory) << r.out;
  EXPECT_GE(figure(r.out, "time:     about ([0-9.]+) s"), 0) << r.out;
  EXPECT_NE(r.out.find("free in ."), std::string::npos) << r.out;
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"db.qdb", "flat.bmp", "scratch", "target.bmp", "tiles"}));
  EXPECT_TRUE(filesIn(dir.file("scratch")).empty());

  // Several passes, the last shorter: 350 x 262 Small portrait cells take 93 rows a pass.
  const ProgramResult several = cli({"compose", "db", "target.bmp", "--scale", "87.5", "--plan"}, dir.path());
  ASSERT_EQ(several.exitCode, 0) << several.err;
  EXPECT_NE(several.out.find("passes:   3 of 93 cell rows (the last of 76)"), std::string::npos) << several.out;
}

// A run that needs more memory than it may have, even streamed, is refused before any work
// with what it needs and the largest scale that fits, and that scale does fit.
TEST(CliComposePlan, RefusesARunThatDoesNotFitTheMemoryAndSaysWhatWould) {
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> base = {"compose", "db", "target.bmp", "--scale", "100", "--threads", "1"};
  auto with = [&](const std::vector<std::string>& extra) { return cli(joined(base, extra), dir.path()); };
  const ProgramResult plan = with({"--plan"});
  ASSERT_EQ(plan.exitCode, 0) << plan.err;
  const double streamedMb = figure(plan.out, "MB in memory, ([0-9.]+) MB streamed");
  ASSERT_GT(streamedMb, 20);
  // A tenth under the figure: it holds the process's own resident memory, which moves by a
  // megabyte or more from run to run.
  const std::string tooLittle = std::to_string(static_cast<long long>(streamedMb * 0.9e6));

  for (const bool printPlan : {true, false}) {
    std::vector<std::string> extra = {"--memory", tooLittle};
    if (printPlan) extra.push_back("--plan");
    const ProgramResult refused = with(extra);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("of memory even streamed"), std::string::npos) << refused.err;
    EXPECT_EQ(printPlan, refused.out.find("grid:") != std::string::npos) << "the figures come with --plan only";
    EXPECT_FALSE(dir.exists("QLTR_target.bmp"));
    const double scale = figure(refused.err, "--scale ([0-9.]+) or less fits");
    ASSERT_GT(scale, 0.1) << refused.err;
    ASSERT_LT(scale, 100) << refused.err;
    // Clear of the line, which the program's own few bytes may move from run to run (the
    // line itself is the limits' unit test's).
    char below[32], above[32];
    std::snprintf(below, sizeof below, "%.2f", scale * 0.97);
    std::snprintf(above, sizeof above, "%.2f", scale * 1.03);
    std::vector<std::string> at = {"compose", "db", "target.bmp", "--threads", "1", "--memory", tooLittle, "--plan"};
    at.insert(at.end(), {"--scale", below});
    EXPECT_EQ(cli(at, dir.path()).exitCode, 0) << below;
    at.back() = above;
    EXPECT_EQ(cli(at, dir.path()).exitCode, 2) << above;
  }
}

// The result's type: a JPEG picture has at most 65500 pixels a side, a BMP file 4 GB; the
// refusal names the limit, the largest scale that fits and the types that would. (The scale
// that fits must also leave the result room on the disk: with less than 5 GB free, only the
// limit is checked.)
TEST(CliComposePlan, RefusesWhatTheResultsTypeCannotHold) {
  TempDir dir;
  writeInputs(dir);
  const bool roomy = freeBytes(dir.path()) > 5000000000ull;
  struct Case {
    std::vector<std::string> args;
    std::string output, limit, fits;
  } cases[] = {
      // 480 x 4 at scale 200, Small portrait: 8000 x 50 cells; 136.47 gives 5458 cells across.
      {{"flat.bmp", "--scale", "200", "--output", "wide.jpg"},
       "output:   96000 x 800 pixels",
       "wide.jpg: a JPEG picture has at most 65500 pixels a side, and this mosaic is 96000 x 800",
       "; --scale 136.47 or less fits, and so would a .tif or .png result"},
      // 480 x 4 at scale 3000: 1440000 pixels across; 546.14 gives 21845 cells, 262140 pixels.
      {{"flat.bmp", "--scale", "3000"},
       "grid:",
       "Too Big! The mosaic of flat.bmp would have a side of more than 262144 pixels",
       "; --scale 546.14 or less fits\n"},
      // 48 x 48 at scale 1000: 48000 x 48000 pixels; 788.33 gives 3153 x 2364 cells, a file
      // of 4293326646 bytes.
      {{"target.bmp", "--scale", "1000"},
       "file:     BMP 6.91 GB (6912000054 bytes)",
       "QLTR_target.bmp: a BMP file holds at most 4 GB, and this 48000 x 48000 mosaic would take 6.91 GB",
       "; --scale 788.33 or less fits, and so would a .tif or .png result"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = cli(joined({"compose", "db"}, c.args, {"--plan"}), dir.path());
    EXPECT_EQ(r.exitCode, 2) << c.limit;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.limit), std::string::npos) << r.err;
    if (roomy) {
      EXPECT_NE(r.err.find(c.limit + c.fits), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(dir.exists("wide.jpg"));
  EXPECT_FALSE(dir.exists("QLTR_target.bmp"));
  EXPECT_FALSE(dir.exists("QLTR_flat.bmp"));
  const ProgramResult asTiff =
      cli({"compose", "db", "flat.bmp", "--scale", "200", "--output", "wide.tif", "--plan"}, dir.path());
  EXPECT_EQ(asTiff.exitCode, 0) << asTiff.err;
  EXPECT_NE(asTiff.out.find("TIFF up to 4 GB, BigTIFF beyond"), std::string::npos) << asTiff.out;
}

// --stream, and a run in memory that would not fit the memory given, write the bytes of the
// run in memory through the batch tool; a streamed run says it is one.
TEST(CliComposePlan, StreamedRunsWriteTheRunInMemorysBytes) {
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> base = {"compose", "db", "target.bmp", "--scale", "87.5", "--seed", "4"};
  auto compose = [&](const std::vector<std::string>& extra, const std::string& output) {
    return cli(joined(base, extra, {"--output", output}), dir.path());
  };
  const ProgramResult memory = compose({}, "memory.bmp");
  ASSERT_EQ(memory.exitCode, 0) << memory.err;
  EXPECT_EQ(memory.err.find("Streamed"), std::string::npos) << memory.err;
  const ProgramResult streamed = compose({"--stream"}, "streamed.bmp");
  ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
  EXPECT_TRUE(dir.read("streamed.bmp") == dir.read("memory.bmp"));
  EXPECT_NE(streamed.err.find("Saving result: streamed.bmp\nFinished! New version saved...\n"), std::string::npos)
      << streamed.err;

  const ProgramResult plan = compose({"--plan"}, "unused.bmp");
  const double inMemoryMb = figure(plan.out, "memory:   peak ([0-9.]+) MB in memory");
  const double streamedMb = figure(plan.out, "MB in memory, ([0-9.]+) MB streamed");
  ASSERT_GT(streamedMb, 0) << plan.out;
  ASSERT_GT(inMemoryMb, streamedMb + 8) << plan.out;
  // Halfway between the two figures: both hold the process's own resident memory, which
  // moves by a megabyte or more from run to run.
  const std::string tooLittle = std::to_string(static_cast<long long>((inMemoryMb + streamedMb) / 2 * 1e6));
  const ProgramResult chosen = compose({"--memory", tooLittle}, "chosen.bmp");
  ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_NE(chosen.err.find("Streamed: the run in memory would need"), std::string::npos) << chosen.err;
  EXPECT_TRUE(dir.read("chosen.bmp") == dir.read("memory.bmp"));
  EXPECT_FALSE(dir.exists("unused.bmp"));
}

TEST(CliComposePlan, MemoryValuesAreChecked) {
  TempDir dir;
  for (const char* value : {"", "lots", "512", "2X", "-1G", "0.5M"}) {
    const ProgramResult r = cli({"compose", "db", "target.bmp", "--memory", value}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << value;
    EXPECT_NE(r.err.find("--memory"), std::string::npos) << r.err;
  }
}

// --deepzoom DIR writes DIR.dzi and its tiles beside the result, through libvips; a tool
// built without it writes the result and says so.
TEST(CliComposePlan, DeepZoomCopyOfTheResult) {
  TempDir dir;
  writeInputs(dir);
  const ProgramResult r =
      cli({"compose", "db", "target.bmp", "--seed", "2", "--output", "mosaic.png", "--deepzoom", "zoom"}, dir.path());
  EXPECT_TRUE(dir.exists("mosaic.png"));
#ifdef QUILTORA_HAVE_VIPS
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(dir.exists("zoom.dzi"));
  EXPECT_TRUE(dir.exists("zoom_files/0/0_0.jpeg")) << "the one-pixel top of the pyramid";
  const std::vector<unsigned char> dzi = dir.read("zoom.dzi");
  const std::string text(dzi.begin(), dzi.end());
  EXPECT_NE(text.find("Width=\"144\""), std::string::npos) << text;
  EXPECT_NE(text.find("Height=\"144\""), std::string::npos) << text;
#else
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("built without libvips"), std::string::npos) << r.err;
#endif
}

}  // namespace
