// The start button: panel options into the run's settings, and a run driven by the loop.
#include <filesystem>

#include "shell/engine_wiring.h"
#include "shell/start_button.h"
#include "shell_fixture.h"
#include "support/temp_dir.h"

namespace {

// Drives the start button as a user would, with posted clicks and typing, and then turns the loop
// by hand until the run it began has ended. A target is saved as a file, picked through the
// chooser and read from there. Results are written under bare names in the working directory,
// which the base class makes the test's own folder, so dir_ finds them.
class StartButtonTest : public ShellTestInFolder {
 protected:
  void SetUp() override {
    // The base goes first: it resets the platform and the shell state and enters the test's
    // folder, so the window made by start() begins from that fresh state.
    ShellTestInFolder::SetUp();
    installEngineControls();
    start();
  }
  void chooseTarget(const std::string& name, int width, int height) {
    PixelImage* p = gradientPicture(width, height);
    ASSERT_EQ(savePicture(p, dir_.file(name).c_str()), SaveResult::Written);
    freePicture(p);
    // The answer has to be waiting before the click, because click delivers its message at once
    // and the chooser opens within that call.
    headless::answerChooser(dir_.file(name), name);
    click(kTargetChooser);
  }
  // Turns the loop until the run ends; returns the number of composition steps.
  int runToTheEnd() {
    int exitCode = 0, steps = 0;
    // The bound of 10000 steps keeps a run that never ends from hanging the test; callers see such
    // a run by what they check afterwards.
    while (desktop().run.active() && steps < 10000) {
      // Asked before the turn, since the turn itself takes a message off the queue. A turn that
      // finds a message delivers it and is not counted as a step: with one click waiting, the
      // first turn leaves steps at 0.
      const bool idle = headless::waitingMessages() == 0;
      // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
      // returns a value.
      EXPECT_TRUE(loopTurn(exitCode));
      if (idle) ++steps;
    }
    return steps;
  }
};

// An untouched panel has to read back as the settings the engine starts from. A default changed in
// the panel's texts or marks but not in initialCompositionSettings, or the other way round, fails
// here.
TEST_F(StartButtonTest, DefaultPanelGivesTheInitialSettings) {
  const CompositionSettings read = readCompositionSettings();
  const CompositionSettings expected = initialCompositionSettings();
  EXPECT_EQ(read.pictureScale, expected.pictureScale);
  EXPECT_EQ(read.fadeToBlackLimit, expected.fadeToBlackLimit);
  EXPECT_EQ(read.fadeToWhiteLimit, expected.fadeToWhiteLimit);
  EXPECT_EQ(read.tintLimit, expected.tintLimit);
  EXPECT_EQ(read.hueShiftLimit, expected.hueShiftLimit);
  EXPECT_EQ(read.repeatCount, expected.repeatCount);
  EXPECT_EQ(read.repeatFraction, expected.repeatFraction);
  for (int m = 0; m < kAdjustmentModeCount; ++m) EXPECT_EQ(read.modeEnabled[m], expected.modeEnabled[m]);
  EXPECT_EQ(read.mirror, expected.mirror);
  EXPECT_EQ(read.sizeIndex, expected.sizeIndex);
  EXPECT_EQ(read.orientation, expected.orientation);
  EXPECT_EQ(read.comparator, expected.comparator);
}

TEST_F(StartButtonTest, MarksAndFieldsAreReadAsTheyStand) {
  // These three boxes start checked, so a click clears them. The fade to black and the tint are
  // left alone and must still read as enabled below.
  click(kFadeToWhite);
  click(kHueShifting);
  click(kMirror);
  click(kSizeLarge);
  click(kTypeLandscape);
  click(kProcessFast);
  type(kPictureScale, "1.5");
  type(kRepeatCount, "12");
  const CompositionSettings s = readCompositionSettings();
  // 1.5 is exact in binary floating point, so comparing for equality is sound.
  EXPECT_EQ(s.pictureScale, 1.5f);
  EXPECT_EQ(s.repeatCount, 12);
  EXPECT_TRUE(s.modeEnabled[AdjustmentMode::FadeToBlack]);
  EXPECT_FALSE(s.modeEnabled[AdjustmentMode::FadeToWhite]);
  EXPECT_TRUE(s.modeEnabled[AdjustmentMode::MultiplicativeTint]);
  EXPECT_FALSE(s.modeEnabled[AdjustmentMode::HueShift]);
  EXPECT_FALSE(s.mirror);
  EXPECT_EQ(s.sizeIndex, 2);
  EXPECT_EQ(s.orientation, 1);
  EXPECT_EQ(s.comparator, compareFast);
  // The settings are read from the controls anew at each call: choosing Normal takes the mark from
  // Large, and the index goes from 2 to 1.
  click(kSizeNormal);
  EXPECT_EQ(readCompositionSettings().sizeIndex, 1);
}

TEST_F(StartButtonTest, RunComposesLockedSavesAndShowsTheTargetAgain) {
  // Portrait MiniPics, to match the panel's default orientation; landscape ones would lead to the
  // question about the scaled version instead.
  openDatabaseWith(3, false);
  chooseTarget("t.bmp", 48, 64);
  type(kPictureScale, "1");
  click(kStartButton);
  ASSERT_TRUE(desktop().run.active());
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::Picture);

  // Locked: typed text stays unchecked until the run ends, and is read then as typed.
  type(kFadeToBlackPercent, "500");
  // Only posted, not delivered: the first turn of runToTheEnd takes it, while the run is still
  // active.
  headless::postClick(kTargetChooser);
  EXPECT_GT(runToTheEnd(), 0);
  EXPECT_TRUE(headless::choosers().size() == 1u);  // only the first target chooser
  EXPECT_EQ(headless::text(kFadeToBlackPercent), "500");
  // The field holds percent and the setting a fraction, so 500 reads as 5.0.
  EXPECT_EQ(readCompositionSettings().fadeToBlackLimit, 5.0f);

  EXPECT_TRUE(dir_.exists("QLTR_t.bmp"));
  EXPECT_EQ(headless::text(kStatusLine), "Finished! New version saved...");
  ASSERT_NE(desktop().preview.currentPicture, nullptr);
  EXPECT_EQ(desktop().preview.currentPicture->width, 48);  // the target again
  // The preview shows a picture it owns itself, so what is on screen doesn't depend on the mosaic,
  // which is gone by now.
  EXPECT_EQ(desktop().preview.currentPicture, desktop().preview.ownedPicture.get());
  EXPECT_EQ(desktop().run.mosaic(), nullptr) << "the mosaic goes once the run has ended";
  EXPECT_EQ(headless::text(kSizeLabel), "(48 x 64)");
  EXPECT_TRUE(headless::messageBoxes().empty());
}

// The target is read again at the end; if it is gone, the preview is left black and the
// size label empty.
TEST_F(StartButtonTest, TargetGoneAtTheEndLeavesThePreviewCleared) {
  openDatabaseWith(3, false);
  chooseTarget("gone.bmp", 48, 64);
  type(kPictureScale, "1");
  click(kStartButton);
  ASSERT_TRUE(desktop().run.active());
  // Removed only after the start, when the run already has the target's pixels. The mosaic is
  // therefore still composed and saved, and only the reading at the end fails.
  std::filesystem::remove(dir_.file("gone.bmp"));
  runToTheEnd();
  EXPECT_TRUE(dir_.exists("QLTR_gone.bmp"));
  EXPECT_EQ(desktop().preview.currentPicture, nullptr);
  EXPECT_EQ(desktop().run.mosaic(), nullptr);
  EXPECT_EQ(headless::text(kSizeLabel), "");
  // Both points lie within the 48 x 64 target. Its pixels all have red 7, so any part of it left
  // on the surface would not read as 0.
  EXPECT_EQ(headless::surfacePixel(0, 0), 0u);
  EXPECT_EQ(headless::surfacePixel(40, 60), 0u);
}

TEST_F(StartButtonTest, RunWithNoFittingMiniPicAsksWhetherToSaveTheScaledTarget) {
  openDatabaseWith(2, true);  // landscape MiniPics for a portrait run
  chooseTarget("p.bmp", 48, 64);
  type(kPictureScale, "1");
  // Set before the start, so that the answer is there whenever the run comes to ask.
  headless::answerQuestion(true);
  click(kStartButton);
  ASSERT_TRUE(desktop().run.active());
  runToTheEnd();
  ASSERT_EQ(headless::messageBoxes().size(), 1u);
  EXPECT_TRUE(headless::messageBoxes()[0].question);
  EXPECT_EQ(headless::messageBoxes()[0].title, "No aspect-ratio correct pictures found!");
  EXPECT_TRUE(dir_.exists("QLTR_p.bmp"));
  // The status line tells the two endings apart: a mosaic is reported as a new version, the
  // enlarged target as a scaled one.
  EXPECT_EQ(headless::text(kStatusLine), "Finished! Scaled version saved...");
  EXPECT_STREQ(desktop().panel.resultName, "QLTR_p.bmp") << "the next run saves there too";
}

TEST_F(StartButtonTest, CloseDuringARunEndsWithoutAResult) {
  openDatabaseWith(3, false);
  chooseTarget("c.bmp", 48, 64);
  type(kPictureScale, "1");
  click(kStartButton);
  ASSERT_TRUE(desktop().run.active());
  headless::postClose();
  // Begins at -1, so that the 0 expected below can only have been written by the loop when it
  // ended.
  int exitCode = -1;
  while (loopTurn(exitCode)) {
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(dir_.exists("QLTR_c.bmp"));
}

}  // namespace
