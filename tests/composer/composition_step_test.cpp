// Whole runs on small databases made in the test: placing, mirroring, passes (a short last
// one too), completion, and the scaled target's save under a type without a writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/generator.h"
#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"

namespace {

Rgb gradient(int x, int y) { return Rgb{(x * 7) % 256, (y * 5) % 256, (x * y) % 256}; }

// A MiniPic whose levels show colour c with a diagonal pattern, and a marker pixel at the
// top left of every level.
LevelPainter patterned(Rgb c) {
  return [c](int, int x, int y) {
    if (x == 0 && y == 0) return Rgb{255, 0, 255};
    const int shade = ((x + y) % 3) * 20;
    return Rgb{(c.r + shade) % 256, (c.g + shade) % 256, (c.b + shade) % 256};
  };
}

CompositionSettings portraitSmall(const char* scale) {
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale(scale);
  return s;
}

// Only the two fades, at 0 percent: every candidate keeps the MiniPic's pixels.
CompositionSettings unchangedCandidates(bool mirror) {
  CompositionSettings s = portraitSmall("1");
  s.fadeToBlackLimit = parsePercent("0");
  s.fadeToWhiteLimit = parsePercent("0");
  s.modeEnabled[AdjustmentMode::MultiplicativeTint] = false;
  s.modeEnabled[AdjustmentMode::HueShift] = false;
  s.mirror = mirror;
  return s;
}

// The level-2 pixels of a portrait MiniPic (the Small tile, 12 x 16).
Rgb tilePixel(const MiniPic& m, int x, int y) {
  const std::uint8_t* p = levelPixels(m, 2) + (static_cast<std::size_t>(y) * 12 + x) * 4;
  return Rgb{p[2], p[1], p[0]};
}

Rgb at(const Snapshot& s, int width, int x, int y) { return s[static_cast<std::size_t>(y) * width + x]; }

using CompositionStep = ComposerTest;

TEST_F(CompositionStep, AWholeRunIsDeterministicAndSaved) {
  makeTarget(40, 40, gradient);
  addMiniPic("a.bmp", false, patterned({200, 40, 40}));
  addMiniPic("wide.bmp", true, patterned({0, 0, 0}));
  addMiniPic("b.bmp", false, patterned({40, 200, 90}));
  addMiniPic("c.bmp", false, patterned({90, 90, 230}));
  const std::string result = texts_.resultName;

  auto compose = [&](const CompositionSettings& s) {
    generator_.seed(1234);
    Recorder::statuses.clear();
    EXPECT_EQ(startComposition(s), StartResult::Started);
    EXPECT_EQ(runToEnd(), 4);
    return dir_.read("QLTR_target.bmp");
  };
  const std::vector<unsigned char> first = compose(portraitSmall("3.00"));
  EXPECT_EQ(
      Recorder::statuses,
      (std::vector<std::string>{"Loading: target.bmp", "Rescaling and storing quick-info...", "Drawing...",
                                "Processing: c.bmp", "Processing: b.bmp", "Processing: wide.bmp", "Processing: a.bmp",
                                "Saving result: " + result, "Finished! New version saved..."}));
  EXPECT_EQ(Recorder::redraws, 3) << "the landscape MiniPic is skipped without a redraw";
  EXPECT_FALSE(compositionActive());
  EXPECT_TRUE(run().ending().finished);
  EXPECT_EQ(run().ending().save, SaveResult::Written);

  // The file holds the mosaic as last shown, which stays with the run after its end.
  PixelImage* saved = loadPicture(result.c_str());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->width, 120);
  EXPECT_EQ(saved->height, 112);
  EXPECT_EQ(snapshotOf(saved), Recorder::lastRedrawn);
  EXPECT_EQ(snapshotOf(run().mosaic()), Recorder::lastRedrawn);
  freePicture(saved);
  EXPECT_EQ(Recorder::current, run().mosaic());
  EXPECT_EQ(Recorder::shownFromTop, 1);
  EXPECT_EQ(run().quickTarget, nullptr) << "the tables go at the end";
  EXPECT_EQ(run().bestScores, nullptr);

  EXPECT_EQ(compose(portraitSmall("3.00")), first) << "same seed, same bytes";
  CompositionSettings fast = portraitSmall("3.00");
  fast.comparator = compareFast;
  EXPECT_NE(compose(fast), first);
  CompositionSettings noMirror = portraitSmall("3.00");
  noMirror.mirror = false;
  EXPECT_NE(compose(noMirror), first);
}

TEST_F(CompositionStep, UnchangedCandidatesFillEveryCellWithTheTile) {
  makeTarget(36, 32, gradient);  // 3 x 2 cells of 12 x 16
  MiniPic* m = addMiniPic("a.bmp", false, patterned({100, 120, 140}));
  ASSERT_EQ(startComposition(unchangedCandidates(false)), StartResult::Started);
  compositionStep();
  ASSERT_FALSE(compositionActive());
  const Snapshot& mosaic = Recorder::lastRedrawn;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 36; ++x) ASSERT_EQ(at(mosaic, 36, x, y), tilePixel(*m, x % 12, y % 16)) << x << "," << y;
}

// Quick-info (level 4, 3 x 4) dark on the left and bright on the right, against cells that
// are bright on the left and dark on the right: mirrored, it matches better.
TEST_F(CompositionStep, MirroredPlacementReversesEveryRow) {
  makeTarget(24, 16, [](int x, int) { return (x % 12) < 6 ? Rgb{250, 250, 250} : Rgb{5, 5, 5}; });
  MiniPic* m = addMiniPic("a.bmp", false, [](int level, int x, int y) {
    if (level == 4) return x == 0 ? Rgb{0, 0, 0} : x == 1 ? Rgb{128, 128, 128} : Rgb{255, 255, 255};
    return Rgb{x * 20, y * 15, 77};
  });
  ASSERT_EQ(startComposition(unchangedCandidates(true)), StartResult::Started);
  compositionStep();
  const Snapshot& mosaic = Recorder::lastRedrawn;
  for (int cx = 0; cx < 2; ++cx)
    for (int y = 0; y < 16; ++y)
      for (int i = 0; i < 12; ++i)
        ASSERT_EQ(at(mosaic, 24, cx * 12 + 11 - i, y), tilePixel(*m, i, y)) << cx << " " << i << "," << y;
}

// A quick-info that looks the same mirrored scores the same: the tile goes in unmirrored,
// although its own pixels are not symmetric.
TEST_F(CompositionStep, EqualMirroredScoreKeepsTheUnmirroredTile) {
  makeTarget(24, 16, [](int x, int) { return (x % 12) < 6 ? Rgb{250, 250, 250} : Rgb{5, 5, 5}; });
  MiniPic* m = addMiniPic("a.bmp", false, [](int level, int x, int y) {
    if (level == 4) return Rgb{90, 90, 90 + y};
    return Rgb{x * 20, y * 15, 77};
  });
  ASSERT_EQ(startComposition(unchangedCandidates(true)), StartResult::Started);
  compositionStep();
  const Snapshot& mosaic = Recorder::lastRedrawn;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(at(mosaic, 24, x, y), tilePixel(*m, x % 12, y)) << x << "," << y;
}

TEST_F(CompositionStep, CellsNoCandidateReachedKeepTheScaledTarget) {
  makeTarget(24, 16, [](int x, int) { return x < 12 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; });
  addMiniPic("grey.bmp", false, [](int, int, int) { return Rgb{128, 128, 128}; });
  CompositionSettings s = portraitSmall("1");
  s.modeEnabled[AdjustmentMode::FadeToWhite] = s.modeEnabled[AdjustmentMode::MultiplicativeTint] =
      s.modeEnabled[AdjustmentMode::HueShift] = false;
  ASSERT_EQ(startComposition(s), StartResult::Started);
  const Snapshot scaled = snapshotOf(Recorder::current);
  compositionStep();
  ASSERT_FALSE(compositionActive());
  const Snapshot& mosaic = Recorder::lastRedrawn;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      if (x < 12) {
        ASSERT_NE(at(mosaic, 24, x, y), at(scaled, 24, x, y)) << "darkened grey placed";
      } else {
        ASSERT_EQ(at(mosaic, 24, x, y), at(scaled, 24, x, y)) << "fade to black cannot lighten";
      }
    }
  EXPECT_TRUE(dir_.exists("QLTR_target.bmp"));
}

TEST_F(CompositionStep, PassesCoverTheirOwnRowsAndCountInTheStatus) {
  makeTarget(24, 96, gradient);  // 2 x 6 cells
  addMiniPic("a.bmp", false, patterned({10, 10, 10}));
  addMiniPic("b.bmp", false, patterned({250, 250, 250}));
  ASSERT_EQ(startComposition(unchangedCandidates(false)), StartResult::Started);
  CompositionRun& run = this->run();
  ASSERT_EQ(run.passCount, 1);
  run.rowsPerPass = 2;  // as if a row were a third of a pass's cells
  run.passCount = 3;
  const Snapshot scaled = snapshotOf(Recorder::current);
  Recorder::statuses.clear();
  for (int pass = 0; pass < 3; ++pass) {
    compositionStep();
    compositionStep();
    const Snapshot& mosaic = Recorder::lastRedrawn;
    int changedInPass = 0;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 24; ++x) {
        const bool same = at(mosaic, 24, x, y) == at(scaled, 24, x, y);
        if (y >= (pass + 1) * 32) {
          ASSERT_TRUE(same) << "pass " << pass << " reached " << x << "," << y;
        } else if (y >= pass * 32 && !same) {
          ++changedInPass;
        }
      }
    EXPECT_GT(changedInPass, 24 * 32 / 2) << "pass " << pass;
  }
  EXPECT_FALSE(compositionActive());
  const std::vector<std::string> expected = {"Processing: b.bmp - Pass 1 / 3", "Processing: a.bmp - Pass 1 / 3",
                                             "Processing: b.bmp - Pass 2 / 3", "Processing: a.bmp - Pass 2 / 3",
                                             "Processing: b.bmp - Pass 3 / 3", "Processing: a.bmp - Pass 3 / 3"};
  EXPECT_EQ(std::vector<std::string>(Recorder::statuses.begin(), Recorder::statuses.begin() + 6), expected);
}

TEST_F(CompositionStep, NothingTriedAsksAndNoLeavesNoFile) {
  makeTarget(40, 40, gradient);
  addMiniPic("w1.bmp", true, patterned({1, 2, 3}));
  addMiniPic("w2.bmp", true, patterned({1, 2, 3}));
  struct Case {
    const char* why;
    CompositionSettings settings;
  } cases[] = {{"only landscape MiniPics in a portrait run", portraitSmall("1")},
               {"every mode switched off", portraitSmall("1")}};
  for (bool& on : cases[1].settings.modeEnabled) on = false;
  cases[1].settings.orientation = 1;
  for (const Case& c : cases) {
    Recorder::statuses.clear();
    Recorder::questions.clear();
    Recorder::redraws = 0;
    ASSERT_EQ(startComposition(c.settings), StartResult::Started) << c.why;
    EXPECT_EQ(runToEnd(), 2) << c.why;
    EXPECT_EQ(Recorder::questions,
              std::vector<std::string>{"No aspect-ratio correct pictures found!|Save out scaled version of original?"})
        << c.why;
    EXPECT_EQ(Recorder::statuses.back(), "Finished! No aspect-ratio correct pictures found!") << c.why;
    EXPECT_TRUE(run().ending().nothingTried);
    EXPECT_FALSE(run().ending().saveAttempted);
    EXPECT_FALSE(dir_.exists("QLTR_target.bmp")) << c.why;
  }
  EXPECT_EQ(Recorder::redraws, 0) << "a step that paints nothing changes no rows";
}

TEST_F(CompositionStep, NothingTriedAnsweredYesSavesTheScaledTarget) {
  makeTarget(40, 40, gradient);
  addMiniPic("w1.bmp", true, patterned({1, 2, 3}));
  Recorder::answer = true;
  ASSERT_EQ(startComposition(portraitSmall("1")), StartResult::Started);
  const Snapshot scaled = snapshotOf(Recorder::current);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());  // the result name has no folder
  runToEnd();
  std::filesystem::current_path(before);
  EXPECT_STREQ(run().resultName(), "QLTR_target.bmp");
  EXPECT_EQ(Recorder::statuses.back(), "Finished! Scaled version saved...");
  PixelImage* saved = loadPicture(dir_.file("QLTR_target.bmp").c_str());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(snapshotOf(saved), scaled);
  freePicture(saved);
}

// A save that fails says so, leaves no file, and the run still ends.
TEST_F(CompositionStep, FailedSaveIsReported) {
  makeTarget(40, 40, gradient);
  addMiniPic("a.bmp", false, patterned({1, 2, 3}));
  const std::string result = dir_.file("no-such-folder/out.bmp");
  copyText(texts_.resultName, 512, result.c_str());
  ASSERT_EQ(startComposition(portraitSmall("1")), StartResult::Started);
  runToEnd();
  EXPECT_EQ(Recorder::statuses.back(), "Could not save result: " + result);
  EXPECT_EQ(run().ending().save, SaveResult::Failed);
  EXPECT_TRUE(run().ending().finished);
  EXPECT_FALSE(compositionActive());
  EXPECT_FALSE(std::filesystem::exists(result));
}

// The run reads its target once, at the start: one removed meanwhile changes nothing.
TEST_F(CompositionStep, TheEndDoesNotReadTheTargetAgain) {
  makeTarget(40, 40, gradient);
  addMiniPic("a.bmp", false, patterned({1, 2, 3}));
  ASSERT_EQ(startComposition(portraitSmall("1")), StartResult::Started);
  std::filesystem::remove(texts_.targetPath);
  runToEnd();
  EXPECT_EQ(run().ending().save, SaveResult::Written);
  EXPECT_EQ(Recorder::shownFromTop, 1);
  EXPECT_TRUE(dir_.exists("QLTR_target.bmp"));
}

TEST_F(CompositionStep, TheDatabaseIsNeverChanged) {
  makeTarget(40, 40, gradient);
  MiniPic* m = addMiniPic("a.bmp", false, patterned({100, 50, 25}));
  const std::vector<std::uint8_t> before(m->levels, m->levels + kLevelsBytes);
  ASSERT_EQ(startComposition(portraitSmall("3")), StartResult::Started);
  runToEnd();
  EXPECT_EQ(std::vector<std::uint8_t>(m->levels, m->levels + kLevelsBytes), before);
  EXPECT_GT(run().attemptCount, 0);
}

// Yes to the question saves under "QLTR_" and the target name with its extension kept. For
// a type without a writer nothing is created, emptied or replaced (the name may be the
// user's photo), and the status line says the save failed instead of claiming a saved
// scaled version.
TEST_F(CompositionStep, ScaledTargetUnderATypeWithoutAWriterTouchesNoFileAndSaysSo) {
  makeTarget(40, 40, gradient);
  copyText(texts_.targetName, sizeof texts_.targetName, "photo.pcx");
  dir_.write("QLTR_photo.pcx", std::string("the user's own picture"));
  addMiniPic("wide.bmp", true, [](int, int, int) { return Rgb{1, 2, 3}; });
  Recorder::answer = true;
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  ASSERT_EQ(startComposition(s), StartResult::Started);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  runToEnd();
  std::filesystem::current_path(before);
  EXPECT_STREQ(run().resultName(), "QLTR_photo.pcx");
  const std::vector<unsigned char> kept = dir_.read("QLTR_photo.pcx");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's own picture");
  EXPECT_EQ(run().ending().save, SaveResult::NoWriter);
  EXPECT_EQ(Recorder::statuses.back(), "Could not save result: QLTR_photo.pcx");
}

// A real plan with a short last pass: Large portrait tiles, 683 cells across (2048 / 683 is
// 2 rows a pass) and 3 down. The second pass covers the last row of cells alone and stops
// at the bottom of the mosaic.
TEST_F(CompositionStep, LastPassCoversOnlyTheRowsThatAreLeft) {
  makeTarget(328, 2, [](int, int) { return Rgb{100, 100, 100}; });  // x 100: 683.3 x 3.1 cells
  addMiniPic("a.bmp", false, [](int, int, int) { return Rgb{255, 0, 255}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("100");
  s.sizeIndex = 2;
  s.fadeToBlackLimit = s.fadeToWhiteLimit = parsePercent("0");
  s.modeEnabled[AdjustmentMode::MultiplicativeTint] = s.modeEnabled[AdjustmentMode::HueShift] = false;
  s.mirror = false;

  // At every redraw: which of these output rows are painted (magenta) at both ends.
  static std::vector<std::vector<bool>> painted;
  painted.clear();
  EngineEvents events;
  events.status = [](void*, const char* text) { Recorder::statuses.emplace_back(text); };
  events.pictureChanged = [](void*, const PictureChange& change) {
    if (change.newPicture) return;
    const PixelImage& p = *change.picture;
    std::vector<bool> rows;
    for (int y : {0, 127, 128, 191})
      rows.push_back(pixelAt(p, 0, y) == Rgb{255, 0, 255} && pixelAt(p, p.width - 1, y) == Rgb{255, 0, 255});
    painted.push_back(rows);
  };
  installEngineEvents(events);

  ASSERT_EQ(startComposition(s), StartResult::Started);
  const CompositionRun& run = this->run();
  ASSERT_EQ(run.cellsAcross, 683);
  ASSERT_EQ(run.cellsDown, 3);
  EXPECT_EQ(run.rowsPerPass, 2);
  EXPECT_EQ(run.passCount, 2);
  Recorder::statuses.clear();
  EXPECT_EQ(runToEnd(), 2);
  EXPECT_EQ(painted, (std::vector<std::vector<bool>>{{true, true, false, false}, {true, true, true, true}}));
  EXPECT_EQ(std::vector<std::string>(Recorder::statuses.begin(), Recorder::statuses.begin() + 2),
            (std::vector<std::string>{"Processing: a.bmp - Pass 1 / 2", "Processing: a.bmp - Pass 2 / 2"}));
  EXPECT_EQ(Recorder::statuses.back(), "Finished! New version saved...");
}

}  // namespace
