// The panel's conversions as a run reads its fields, and the corners of a run's end: what
// counts as tried, settings kept from the start, and a scaled target saved under a type
// that has no writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"

namespace {

TEST(PanelConversions, FieldsAreReadAsARunReadsThem) {
  // A percentage is the number times the single-precision 0.01, taken in double and then
  // stored: 30 percent is the float just below 0.3, not 0.3f.
  const struct {
    const char* text;
    float fraction;
  } percents[] = {
      {"30", std::nextafter(0.3f, 0.0f)},
      {"20", std::nextafter(0.2f, 0.0f)},
      {"50", 0.5f},
      {"500", 5.0f},       // typed while a job ran, so never corrected
      {"100.5", 1.005f},   // passes the whole-number check
      {"-0.5", -0.005f},   // likewise
      {"abc", 0.0f},
      {"", 0.0f},
  };
  for (const auto& c : percents) EXPECT_EQ(parsePercent(c.text), c.fraction) << c.text;

  const struct {
    const char* text;
    float scale;
  } scales[] = {{"3.00", 3.0f}, {"250", 250.0f}, {"0.05", 0.05f}, {" 2.5x", 2.5f}, {"", 0.0f}, {"x1", 0.0f}};
  for (const auto& c : scales) EXPECT_EQ(parseScale(c.text), c.scale) << c.text;

  // Whole numbers beyond 32 bits are held at the ends of the range, as the field checks
  // hold them, rather than wrapped round into it.
  const int most = std::numeric_limits<std::int32_t>::max();
  const int least = std::numeric_limits<std::int32_t>::min();
  const struct {
    const char* text;
    int count;
  } counts[] = {
      {"8", 8},           {"12.9", 12},          {"  -7x", -7},        {"abc", 0},
      {"4294967296", most}, {"4294967304", most}, {"2147483648", most}, {"99999999999999999999", most},
      {"-2147483649", least}, {"-4294967296", least},
  };
  for (const auto& c : counts) EXPECT_EQ(parseCount(c.text), c.count) << c.text;
}

Rgb gradient(int x, int y) { return Rgb{(x * 7) % 256, (y * 5) % 256, (x * y) % 256}; }

using RunEnd = ComposerTest;

// Every evaluation of the run gives NO_SCORE (only hue shifting, and grey MiniPics), yet a
// mode was evaluated: the run is finished and saved, and no question is asked.
TEST_F(RunEnd, ModesThatNeverApplyStillCountAsTried) {
  makeTarget(24, 32, gradient);
  addMiniPic("grey.bmp", false, [](int, int, int) { return Rgb{90, 90, 90}; });
  addMiniPic("grey2.bmp", false, [](int, int, int) { return Rgb{200, 200, 200}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  s.modeEnabled[AdjustmentMode::FadeToBlack] = s.modeEnabled[AdjustmentMode::FadeToWhite] = s.modeEnabled[AdjustmentMode::MultiplicativeTint] = false;
  ASSERT_EQ(startComposition(s), StartResult::Started);
  const Snapshot scaled = snapshotOf(Recorder::current);
  runToEnd();
  EXPECT_GT(run().attemptCount, 0);
  EXPECT_TRUE(Recorder::questions.empty());
  EXPECT_EQ(Recorder::statuses.back(), "Finished! New version saved...");
  PixelImage* saved = loadPicture(dir_.file("QLTR_target.bmp").c_str());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(snapshotOf(saved), scaled) << "no candidate was ever placed";
  freePicture(saved);
}

// The run keeps its own copy of the settings: what the caller's record says afterwards
// (here: every mode off) does not reach the run.
TEST_F(RunEnd, SettingsAreThoseOfTheStart) {
  makeTarget(24, 32, gradient);
  addMiniPic("a.bmp", false, [](int, int x, int y) { return Rgb{100 + x, 50 + y, 25}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  ASSERT_EQ(startComposition(s), StartResult::Started);
  for (bool& on : s.modeEnabled) on = false;
  s.pictureScale = 0;
  runToEnd();
  EXPECT_FALSE(run().ending().nothingTried);
  EXPECT_EQ(run().attemptCount, 2 * 2 * 4) << "four cells, four modes, one MiniPic";
  EXPECT_TRUE(dir_.exists("QLTR_target.bmp"));
}

// Yes to the question saves under "QLTR_" and the target name with its extension kept. For
// a type without a writer nothing is created, emptied or replaced (the name may be the
// user's photo), and the status line says the save failed instead of claiming a saved
// scaled version.
TEST_F(RunEnd, ScaledTargetUnderATypeWithoutAWriterTouchesNoFileAndSaysSo) {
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
TEST_F(RunEnd, LastPassCoversOnlyTheRowsThatAreLeft) {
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
