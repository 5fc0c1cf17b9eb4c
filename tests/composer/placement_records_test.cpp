// The records a run with the per-cell record writes: the manifest describes the picture
// (each listed MiniPic painted in its mode and mirroring over the scaled target gives the
// saved mosaic byte for byte), the credits count every cell, names are written so that CSV
// and JSON readers get them back, the report's figures and heat map follow the record, and
// every placement option gives the same mosaic and record on every thread count.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "composer/placement_files.h"
#include "composer/placement_report.h"
#include "tests/composer/placement_fixture.h"

namespace {

using PlacementRecords = PlacementTest;

// Goes through iterators rather than a C string, so a zero byte in a file would not cut the text
// short before the comparisons.
std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each case runs to its end, writes the manifest, reads it back with the fixture's small readers
// and checks it twice: cell by cell against the run's record, then as a whole by repainting the
// mosaic from it.
TEST_F(PlacementRecords, TheManifestDescribesThePicture) {
  makePatternTarget(97, 83);
  addVariedMiniPics(20);
  struct Case {
    const char* why;
    PlacementOptions options;
    int orientation;
    const char* file;
  } cases[] = {
      {"rule, csv", {.recordCells = true}, 0, "cells.csv"},
      {"rule with limits, json", {.maxUses = 3, .minDistance = 1, .recordCells = true}, 1, "cells.JSON"},
      {"best, csv", {.mode = PlacementMode::Best, .recordCells = true}, 0, "cells.csv"},
      {"best, two uses, json", {.maxUses = 2, .mode = PlacementMode::Best, .recordCells = true}, 1, "cells.json"},
  };
  for (const Case& c : cases) {
    CompositionSettings s = initialCompositionSettings();
    s.orientation = c.orientation;
    generator_.seed(5);
    ASSERT_EQ(startWith(s, c.options), StartResult::Started) << c.why;
    // Has to be taken between the start and the first step: the output picture still holds the
    // bare scaled target here, and the steps paint tiles over it.
    const RunStart start = runStartOf(run());
    runToEnd();
    ASSERT_EQ(run().ending().save, SaveResult::Written) << c.why;
    ASSERT_TRUE(writeManifest(run(), dir_.file(c.file).c_str())) << c.why;
    const std::string manifest = text(dir_.read(c.file));
    // Decided by the absence of ".csv", so "cells.JSON" counts as JSON too; the case fails if the
    // writer heeds the extension's letter case.
    const bool json = std::string(c.file).find(".csv") == std::string::npos;
    std::string heading;
    const std::vector<ListedCell> cells = json ? readJsonManifest(manifest) : readCsvManifest(manifest, &heading);
    if (!json) {
      EXPECT_EQ(heading, "column,row,minipic,index,mode,mirrored,score") << c.why;
    }
    if (json) {
      const std::string grid = "{\"columns\":" + std::to_string(run().cellsAcross) +
                               ",\"rows\":" + std::to_string(run().cellsDown) +
                               ",\"tileWidth\":" + std::to_string(run().tileWidth) +
                               ",\"tileHeight\":" + std::to_string(run().tileHeight) + ",\"cells\":[";
      // rfind from position 0 can match only at the very start, so this asks for the grid's sizes
      // as the opening of the file, not somewhere inside it.
      EXPECT_EQ(manifest.rfind(grid, 0), 0u) << c.why;
    }
    // An ASSERT, because the loop below indexes the run's record by the manifest's position; a
    // list longer than the grid would read past its end.
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(run().cellsAcross * run().cellsDown)) << c.why;
    const std::vector<const MiniPic*> byPlace = miniPicsByPlace(*database_);
    int reached = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      // Rows come top to bottom and cells left to right: on a grid five across, entry 7 must be
      // column 2, row 1.
      EXPECT_EQ(cells[k].column, static_cast<int>(k % run().cellsAcross)) << c.why;
      EXPECT_EQ(cells[k].row, static_cast<int>(k / run().cellsAcross)) << c.why;
      if (cells[k].place < 0) {
        // An unreached cell needs an empty name in both formats. In JSON an unquoted null would be
        // read back as the text "null" and fail here.
        EXPECT_EQ(cells[k].name, "") << c.why;
        continue;
      }
      ++reached;
      EXPECT_EQ(cells[k].name, byPlace[static_cast<std::size_t>(cells[k].place)]->name) << c.why;
      const CellPlacement& r = run().cellRecord[k];
      // The file counts MiniPics from 1 and the record from 0; the readers have already taken the
      // one off, so index 4 in the file is compared as place 3.
      EXPECT_EQ(cells[k].place, r.miniPic) << c.why;
      EXPECT_EQ(cells[k].score, r.score) << c.why;
    }
    // Without a reached cell the checks above would pass on an empty mosaic and prove nothing.
    EXPECT_GT(reached, 0) << c.why;
    OwnedPicture saved(loadPicture(texts_.resultName));
    ASSERT_NE(saved, nullptr) << c.why;
    // The loop above compares neither mode nor mirroring with the record. They are proved here: a
    // wrong one in the manifest would paint that cell differently from the picture read back from
    // disk.
    EXPECT_EQ(repaintFromList(run(), start, byPlace, cells), snapshotOf(saved.get())) << c.why;
  }
}

// Counts the uses afresh from the record in memory, builds the exact text both credit files should
// have, and compares them whole, so order, punctuation and line ends are fixed as well as the
// counts.
TEST_F(PlacementRecords, TheCreditsCountEveryCell) {
  makePatternTarget(97, 83);
  addVariedMiniPics(9);
  PlacementOptions options;
  options.maxUses = 40;
  options.recordCells = true;
  generator_.seed(9);
  ASSERT_EQ(startWith(initialCompositionSettings(), options), StartResult::Started);
  runToEnd();
  // One counter for each of the nine MiniPics added above; the places in the record run from 0 to
  // 8 and index it directly.
  std::vector<long long> uses(9, 0);
  long long reached = 0;
  for (const ListedCell& c : recordedCells(run()))
    if (c.place >= 0) {
      ++uses[static_cast<std::size_t>(c.place)];
      ++reached;
    }
  std::string csv = "minipic,index,cells\n", json = "{\"minipics\":[";
  bool first = true;
  const std::vector<const MiniPic*> byPlace = miniPicsByPlace(*database_);
  // Rows follow the database's list, not the number of cells. The last MiniPic made is the head,
  // so tile8.bmp is place 0 and is written with index 1.
  for (int p = 0; p < 9; ++p) {
    // A MiniPic that fills no cell gets no row, yet the ones after it keep their own index, so the
    // indexes in the file may have gaps.
    if (uses[p] == 0) continue;
    const std::string name = byPlace[p]->name, index = std::to_string(p + 1), n = std::to_string(uses[p]);
    csv += name + "," + index + "," + n + "\n";
    // Each row brings its own line break in front and a comma goes before that break from the
    // second row on, so no comma trails after the last row.
    json +=
        std::string(first ? "" : ",") + "\n{\"minipic\":\"" + name + "\",\"index\":" + index + ",\"cells\":" + n + "}";
    first = false;
  }
  json += "\n]}\n";
  ASSERT_GT(reached, 0);
  ASSERT_TRUE(writeCredits(run(), dir_.file("credits.csv").c_str()));
  ASSERT_TRUE(writeCredits(run(), dir_.file("credits.json").c_str()));
  EXPECT_EQ(text(dir_.read("credits.csv")), csv);
  EXPECT_EQ(text(dir_.read("credits.json")), json);
}

// Five cells and five MiniPics of one use each: filling the grid takes every MiniPic once, so
// every awkward name must turn up in the credits.
TEST_F(PlacementRecords, NamesAreWrittenSoThatReadersGetThemBack) {
  makeTarget(60, 16, [](int x, int) { return Rgb{40 + x * 3, 90, 200 - x * 2}; });
  const char* names[] = {"plain.bmp", "a,b.bmp", "say \"hi\".bmp", "caf\xc3\xa9.bmp", "caf\xe9.bmp"};
  for (const char* name : names)
    addMiniPic(name, false, [name](int, int x, int y) {
      // Red comes from the name's length in bytes: 7 give 140, 12 give 240. The two names of nine
      // bytes look alike at 180, which does no harm, as the use limit still brings both in.
      return Rgb{static_cast<int>(std::strlen(name)) * 20 % 256, (x * 40) % 256, (y * 30) % 256};
    });
  PlacementOptions options;
  // The record is not asked for by option here; the credits are expected from a best placement all
  // the same.
  options.mode = PlacementMode::Best;
  options.maxUses = 1;
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  ASSERT_EQ(startWith(s, options), StartResult::Started);
  // Tiles of 12 x 16 on a 60 x 16 target at scale 1 make one row of five. With more cells than
  // names the single uses would run out; with fewer, some name would be missing.
  ASSERT_EQ(run().cellsAcross * run().cellsDown, 5);
  runToEnd();
  ASSERT_TRUE(writeCredits(run(), dir_.file("c.csv").c_str()));
  ASSERT_TRUE(writeCredits(run(), dir_.file("c.json").c_str()));
  const std::string csv = text(dir_.read("c.csv")), json = text(dir_.read("c.json"));
  // The line break before and the comma after pin the quoted text to a whole first field. A comma
  // in a name forces the quotes, and a quote inside is doubled in CSV, where JSON puts a backslash
  // before it.
  EXPECT_NE(csv.find("\n\"a,b.bmp\","), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n\"say \"\"hi\"\".bmp\","), std::string::npos) << csv;
  EXPECT_NE(json.find("\"a,b.bmp\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"say \\\"hi\\\".bmp\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"caf\xc3\xa9.bmp\""), std::string::npos) << "valid UTF-8 stays as it is";
  // The lone byte E9 is written as the code point of the same value, 00e9, while the pair C3 A9
  // above is already valid and passes through unchanged.
  EXPECT_NE(json.find("\"caf\\u00e9.bmp\""), std::string::npos) << "a byte that is not UTF-8 becomes its character";
  // Read as unsigned char: where char is signed, the bytes of the UTF-8 name would be negative and
  // fail the comparison.
  for (unsigned char b : json) EXPECT_TRUE(b >= 0x20 || b == '\n') << "no raw control bytes";
}

// The run only supplies a grid of the right shape; the record is then replaced by one with known
// figures, so each expected number can be worked out by hand.
TEST_F(PlacementRecords, TheReportFollowsTheRecord) {
  makeTarget(36, 32, [](int x, int y) { return Rgb{x * 7, y * 5, 100}; });
  addVariedMiniPics(3);
  CompositionSettings settings = initialCompositionSettings();
  settings.pictureScale = parseScale("1");
  ASSERT_EQ(startWith(settings, PlacementOptions{}), StartResult::Started);
  runToEnd();
  // A record made by hand over the run's 3 x 2 grid: scores 10, 30, 30, 50; a MiniPic in
  // three cells, another in one; two cells no MiniPic reached.
  CompositionRun& r = run();
  ASSERT_EQ(r.cellsAcross * r.cellsDown, 6);
  r.cellRecord = alignedArray<CellPlacement>(6);
  r.miniPicsInOrder = alignedArray<const MiniPic*>(3);
  r.miniPicCount = 3;
  const std::vector<const MiniPic*> byPlace = miniPicsByPlace(*database_);
  // The record names MiniPics by place, so this array must follow the database's list order for
  // place 1 to mean byPlace[1] in the summary.
  for (int p = 0; p < 3; ++p) r.miniPicsInOrder[p] = byPlace[p];
  const CellPlacement record[6] = {{1, 10, 0, 0}, {1, 30, 1, 1}, {-1, 0, 0, 0},
                                   {2, 30, 2, 0}, {1, 50, 3, 0}, {-1, 0, 0, 0}};
  for (int c = 0; c < 6; ++c) r.cellRecord[c] = record[c];
  const PlacementSummary s = summarizePlacement(r);
  EXPECT_EQ(s.cells, 6);
  EXPECT_EQ(s.unreached, 2);
  // Only reached cells count: (10 + 30 + 30 + 50) / 4 = 30. Dividing by all six cells would give
  // 20.
  EXPECT_DOUBLE_EQ(s.meanScore, 30.0);
  // A lower score is a better match, so the worst is the largest.
  EXPECT_EQ(s.worstScore, 50);
  EXPECT_EQ(s.distinct, 2);
  EXPECT_EQ(s.mostUses, 3);
  EXPECT_EQ(s.mostUsed, byPlace[1]);

  const OwnedPicture heat = makeScoreHeatMap(r);
  ASSERT_NE(heat, nullptr);
  EXPECT_EQ(heat->width, 3 * 32);  // 1024 / 3 is above the largest block, 32
  EXPECT_EQ(heat->height, 2 * 32);
  // Samples the last pixel of a cell's 32 x 32 block, which also shows that the colour fills the
  // block to its far corner: cell (2, 0) is read at (95, 31).
  auto at = [&](int cx, int cy) { return pixelAt(*heat, cx * 32 + 31, cy * 32 + 31); };
  EXPECT_EQ(at(2, 0), (Rgb{128, 128, 128})) << "unreached";
  EXPECT_EQ(at(1, 1), (Rgb{252, 245, 170})) << "the worst";
  // Cells 1 and 3 of the record, both scored 30, though they differ in MiniPic, mode and
  // mirroring; the colour may depend on the score alone.
  EXPECT_EQ(at(1, 0), at(0, 1)) << "equal scores, equal colours";
  const Rgb best = at(0, 0), middle = at(1, 0), worst = at(1, 1);
  // The scores 10, 30 and 50 must come out ever brighter, measured by the plain sum of the three
  // channels.
  EXPECT_LT(best.r + best.g + best.b, middle.r + middle.g + middle.b);
  EXPECT_LT(middle.r + middle.g + middle.b, worst.r + worst.g + worst.b);

  // The PNG file holds the heat map's pixels, under any letter case of the name; a name of
  // another type gets no file, even one the codec table could write.
  for (const char* name : {"report.png", "REPORT.PNG"}) {
    const std::string path = dir_.file(name);
    ASSERT_TRUE(writeScoreReport(r, path.c_str())) << name;
    const std::vector<unsigned char> bytes = dir_.read(name);
    ASSERT_GT(bytes.size(), 8u) << name;
    // A PNG file opens with an eight-byte signature whose second to fourth bytes are these
    // letters; the size check above keeps the range inside the data.
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG") << name;
    const OwnedPicture read(loadPicture(path.c_str()));
    ASSERT_NE(read, nullptr) << name;
    EXPECT_EQ(read->width, 96) << name;
    EXPECT_EQ(read->height, 64) << name;
    EXPECT_EQ(snapshotOf(read.get()), snapshotOf(heat.get())) << name;
  }
  for (const char* name : {"report.bmp", "report.tif", "report"}) {
    EXPECT_FALSE(writeScoreReport(r, dir_.file(name).c_str())) << name;
    EXPECT_FALSE(dir_.exists(name)) << name;
  }
}

TEST_F(PlacementRecords, AFailedWriteLeavesNoFile) {
  makePatternTarget(48, 64);
  addVariedMiniPics(3);
  PlacementOptions options;
  options.recordCells = true;
  ASSERT_EQ(startWith(initialCompositionSettings(), options), StartResult::Started);
  runToEnd();
  // A folder that is not there, and a FIFO under the name, which is never replaced: the
  // reason comes back and nothing is left beside the names.
  const std::string missing = dir_.file("no-such-folder/m.csv");
  FileFailure failure;
  EXPECT_FALSE(writeManifest(run(), missing.c_str(), &failure));
  EXPECT_STREQ(describeFailure(failure), "No such file or directory");
  // Cleared so that the credits' check cannot pass on the reason left by the manifest's failure.
  failure = FileFailure{};
  EXPECT_FALSE(writeCredits(run(), missing.c_str(), &failure));
  EXPECT_STREQ(describeFailure(failure), "No such file or directory");
  EXPECT_FALSE(writeScoreReport(run(), dir_.file("no-such-folder/r.png").c_str()));
  ASSERT_EQ(mkfifo(dir_.file("pipe.csv").c_str(), 0644), 0);
  EXPECT_FALSE(writeManifest(run(), dir_.file("pipe.csv").c_str(), &failure));
  EXPECT_EQ(failure.problem, FileProblem::NotRegularFile);
  // An older manifest is replaced whole.
  dir_.write("m.csv", std::string("older"));
  ASSERT_TRUE(writeManifest(run(), dir_.file("m.csv").c_str()));
  // Looks for the heading at the very start, where the older text stood.
  EXPECT_EQ(text(dir_.read("m.csv")).rfind("column,row,", 0), 0u);
  // A run without the record has nothing to write from.
  ASSERT_EQ(startComposition(initialCompositionSettings()), StartResult::Started);
  runToEnd();
  EXPECT_FALSE(writeManifest(run(), dir_.file("c.csv").c_str()));
  EXPECT_FALSE(dir_.exists("c.csv"));
  std::vector<std::string> names;
  // Lists the whole folder, so a temporary file left by any of the writes above would show up as
  // an extra name.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
  // The directory's own order is unspecified. Sorting by bytes puts the capital Q first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QLTR_target.bmp", "m.csv", "pipe.csv", "target.bmp"}));
}

// For each set of options the first way, one thread on the default tuning, gives the reference;
// every other way must match its saved file byte for byte and its record cell for cell.
TEST_F(PlacementRecords, EveryOptionGivesTheSameBytesOnEveryThreadCountAndPath) {
  installEngineEvents(EngineEvents{});
  makePatternTarget(97, 83);
  addVariedMiniPics(60);
  addNearMiniPics(100);  // more than a first list holds, and alike: the best placement's proof needs sweeps
  struct Case {
    const char* why;
    PlacementOptions options;
    int sizeIndex;
    const char* repeatCount;
  } cases[] = {
      {"two uses", {.maxUses = 2}, 0, "8"},
      {"distance 2", {.minDistance = 2}, 0, "8"},
      {"both, normal tiles", {.maxUses = 4, .minDistance = 1}, 1, "8"},
      // The widest random band: worse candidates let in raise best scores, which the odds
      // worked out ahead and the early rejection's bounds must follow, and replaced cells
      // give uses back all the time.
      {"both, the widest random band", {.maxUses = 3, .minDistance = 1}, 0, "9999"},
      {"best", {.mode = PlacementMode::Best}, 0, "8"},
      {"best, one use", {.maxUses = 1, .mode = PlacementMode::Best}, 0, "8"},
  };
  // Every thread count on the default tuning, then every tuning on one thread and on many.
  struct Way {
    std::string why;
    int threads;
    RunTuning tuning;
  };
  std::vector<Way> ways;
  // 0 stands for a run given no pool at all, which is a different path from a pool of one thread.
  for (int threads : {1, 0, 2, 5, 16}) ways.push_back(Way{std::to_string(threads) + " threads", threads, RunTuning{}});
  for (const NamedTuning& t : everyTuning())
    for (int threads : {1, 16})
      ways.push_back(Way{t.why + ", " + std::to_string(threads) + " threads", threads, t.tuning});
  for (const Case& c : cases) {
    CompositionSettings s = initialCompositionSettings();
    s.sizeIndex = c.sizeIndex;
    s.repeatCount = parseCount(c.repeatCount);
    std::vector<unsigned char> first;
    std::vector<CellPlacement> firstRecord;
    for (const Way& way : ways) {
      // Made even when the way uses no pool, hence at least one thread. It is declared before the
      // run so that it is destroyed after it.
      WorkerPool pool(way.threads < 1 ? 1 : way.threads);
      RunInputs in = inputs(s);
      in.placement = c.options;
      in.pool = way.threads == 0 ? nullptr : &pool;
      in.tuning = way.tuning;
      // Seeded anew for every way: a run starting from another generator state could draw
      // differently and its mosaic would not be comparable.
      generator_.seed(21);
      CompositionRun r;
      ASSERT_EQ(r.start(in), StartResult::Started) << c.why;
      while (r.active()) r.step();
      // Every way saves under the same name, so the bytes are read before the next run writes over
      // them.
      const std::vector<unsigned char> bytes = dir_.read("QLTR_target.bmp");
      const std::vector<CellPlacement> record = recordOf(r);
      if (c.options.mode == PlacementMode::Best) {
        // Guards the case itself: if the placement were proved without a sweep, the sweeps' code
        // would go uncompared across threads and tunings.
        EXPECT_GT(r.bestFigures.pricingSweeps, 0) << c.why << ": the proof's sweeps too";
      } else {
        EXPECT_GT(r.limits.rejections, 0) << c.why << ": the limits bite";
      }
      // Empty only until the case's first way has run; that way has nothing to be compared with.
      if (first.empty()) {
        first = bytes;
        firstRecord = record;
        continue;
      }
      EXPECT_EQ(bytes, first) << c.why << ", " << way.why;
      EXPECT_TRUE(sameRecords(record, firstRecord)) << c.why << ", " << way.why << ": the record";
    }
  }
}

}  // namespace
