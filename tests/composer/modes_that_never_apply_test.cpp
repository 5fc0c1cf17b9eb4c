// A mode that does not apply to a cell scores NO_SCORE and is never placed, whatever the
// settings: even a repeat percentage far below 0 (typed while a job ran, so never checked),
// for which the acceptance rule alone would let every candidate in, leaves such cells as
// they were, on every scoring path.
#include <gtest/gtest.h>

#include "common/generator.h"
#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"

namespace {

using ModesThatNeverApply = ComposerTest;

TEST_F(ModesThatNeverApply, AreNotPlacedEvenWithAVeryNegativeRepeatPercentage) {
  makeTarget(24, 32, [](int x, int y) { return Rgb{(x * 7) % 256, (y * 5) % 256, (x * y) % 256}; });
  // Grey MiniPics: hue shifting never applies to them.
  addMiniPic("grey.bmp", false, [](int, int, int) { return Rgb{90, 90, 90}; });
  addMiniPic("grey2.bmp", false, [](int, int, int) { return Rgb{200, 200, 200}; });
  CompositionSettings s = initialCompositionSettings();
  s.pictureScale = parseScale("1");
  s.modeEnabled[AdjustmentMode::FadeToBlack] = s.modeEnabled[AdjustmentMode::FadeToWhite] = s.modeEnabled[AdjustmentMode::MultiplicativeTint] = false;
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

}  // namespace
