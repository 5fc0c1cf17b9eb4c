// A mode that does not apply to a cell scores NO_SCORE and is never placed, whatever the
// settings: even a repeat percentage far below 0 (typed while a job ran, so never checked),
// for which the acceptance rule alone would let every candidate in, leaves such cells as
// they were, on every scoring path; and a run whose every evaluation gave NO_SCORE still
// tried a mode, so it is finished and saved without the question.
#include <gtest/gtest.h>

#include "common/generator.h"
#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"

namespace {

class ModesThatNeverApply : public ComposerTest {
 protected:
  // A target and grey MiniPics, which hue shifting never applies to, with hue shifting the
  // only mode: the settings of a run in which no mode applies.
  CompositionSettings hueShiftOnGreys() {
    makeTarget(24, 32, [](int x, int y) { return Rgb{(x * 7) % 256, (y * 5) % 256, (x * y) % 256}; });
    addMiniPic("grey.bmp", false, [](int, int, int) { return Rgb{90, 90, 90}; });
    addMiniPic("grey2.bmp", false, [](int, int, int) { return Rgb{200, 200, 200}; });
    CompositionSettings s = initialCompositionSettings();
    s.pictureScale = parseScale("1");
    s.modeEnabled[AdjustmentMode::FadeToBlack] = s.modeEnabled[AdjustmentMode::FadeToWhite] =
        s.modeEnabled[AdjustmentMode::MultiplicativeTint] = false;
    return s;
  }
};

TEST_F(ModesThatNeverApply, AreNotPlacedEvenWithAVeryNegativeRepeatPercentage) {
  CompositionSettings s = hueShiftOnGreys();
  for (const char* percent : {"-5000", "-100000"}) {
    s.repeatFraction = parsePercent(percent);
    for (int threads : {1, 3}) {
      WorkerPool pool(threads);
      RunInputs in = inputs(s);
      in.pool = &pool;
      generator_.seed(1);
      ASSERT_EQ(run().start(in), StartResult::Started);
      const Snapshot scaled = snapshotOf(Recorder::current);
      runToEnd();
      EXPECT_EQ(run().placements, 0) << percent << " percent, " << threads << " threads";
      PixelImage* saved = loadPicture(dir_.file("QLTR_target.bmp").c_str());
      ASSERT_NE(saved, nullptr);
      EXPECT_EQ(snapshotOf(saved), scaled) << percent << " percent: no candidate was placed";
      freePicture(saved);
    }
  }
}

// Every evaluation of the run gives NO_SCORE (only hue shifting, and grey MiniPics), yet a
// mode was evaluated: the run is finished and saved, and no question is asked.
TEST_F(ModesThatNeverApply, StillCountAsTried) {
  const CompositionSettings s = hueShiftOnGreys();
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

}  // namespace
