// Field checks: typed text corrected in place, the result name, and the job lock.
#include <string>
#include "common/text_copy.h"
#include "shell/size_label.h"
#include "shell/start_button.h"
#include "shell_fixture.h"

namespace {

using FieldCheckTest = ShellTest;

// A row holds a field, the text typed into it, and the text that must stand there once the check
// has run.
struct TypedCase {
  int id;
  const char* typed;
  const char* shown;
};

// The rows show two percent ranges, 0 to 100 for the fades, hue shifting and repeat, and 0 to 9999
// for tinting, which shares its upper bound with the repeat count. The picture scale has a lower
// bound of 0.1 and keeps 250. A field is rewritten when the number read from it is out of range,
// so "abc" and "100.5" stay as typed in a percent field, while "x" in the scale counts as too
// small and becomes "0.1".
TEST_F(FieldCheckTest, TypedTextIsCorrectedInPlace) {
  start();
  // The twenty-digit rows hold numbers too large for a 64-bit integer. They must end at the bound
  // on their own side, 9999 or 0, and not wrap round to some value that passes.
  const TypedCase cases[] = {
      {kFadeToBlackPercent, "150", "100"},
      {kFadeToBlackPercent, "100", "100"},
      {kFadeToBlackPercent, "-1", "0"},
      {kFadeToBlackPercent, "abc", "abc"},
      {kFadeToBlackPercent, "100.5", "100.5"},
      {kFadeToWhitePercent, "101", "100"},
      {kHueShiftingPercent, "-20", "0"},
      {kRepeatPercent, "250", "100"},
      {kRepeatPercent, "0", "0"},
      {kTintingPercent, "400", "400"},
      {kTintingPercent, "10000", "9999"},
      {kTintingPercent, "-5", "0"},
      {kRepeatCount, "123456", "9999"},
      {kRepeatCount, "99999999999999999999", "9999"},
      {kRepeatCount, "9999", "9999"},
      {kRepeatCount, "-99999999999999999999", "0"},
      {kPictureScale, "", "0.1"},
      {kPictureScale, "0.05", "0.1"},
      {kPictureScale, "-2", "0.1"},
      {kPictureScale, "0.1", "0.1"},
      {kPictureScale, "250", "250"},
      {kPictureScale, "x", "0.1"},
  };
  for (const TypedCase& c : cases) {
    type(c.id, c.typed);
    EXPECT_EQ(headless::text(c.id), c.shown) << c.id << " typed " << c.typed;
  }
}

// The result name comes from the panel's stored target name, not from the text of the target
// field. That is why the test fills targetName itself and then types unrelated text, which serves
// to set off the derivation.
TEST_F(FieldCheckTest, TargetNameFieldDerivesTheResultName) {
  start();
  copyText(desktop().panel.targetName, sizeof desktop().panel.targetName, "photo.pcx");
  type(kTargetName, "anything typed");
  EXPECT_EQ(headless::text(kResultName), "QLTR_photo.bmp");
  EXPECT_STREQ(desktop().panel.resultName, "QLTR_photo.bmp");

  // A name typed into the result field is stored as it stands, with no prefix or extension added.
  type(kResultName, "mine.bmp");
  EXPECT_STREQ(desktop().panel.resultName, "mine.bmp");

  // The last three characters of the whole text are replaced, whatever they are.
  copyText(desktop().panel.targetName, sizeof desktop().panel.targetName, "ab");
  // "QLTR_" and "ab" join to "QLTR_ab", whose last three characters are "_ab". Putting "bmp" in
  // their place eats the underscore and leaves "QLTRbmp".
  type(kTargetName, "x");
  EXPECT_STREQ(desktop().panel.resultName, "QLTRbmp");
}

// Both ways of setting the result name must stop at 511 characters plus the terminator: the
// derivation from a long target name and direct typing.
TEST_F(FieldCheckTest, LongResultNamesStayWithinTheirBuffer) {
  start();
  std::string longName(600, 'n');
  copyText(desktop().panel.targetName, sizeof desktop().panel.targetName, longName.c_str());
  type(kTargetName, "x");
  const std::string result = desktop().panel.resultName;
  // The joined name is cut to 511 characters before its ending is replaced, so "bmp" still sits at
  // positions 508 to 510. Cutting after the replacement would lose the extension.
  ASSERT_EQ(result.size(), 511u);
  EXPECT_EQ(result.substr(0, 5), "QLTR_");
  EXPECT_EQ(result.substr(508), "bmp");

  type(kResultName, std::string(700, 'r'));
  EXPECT_EQ(std::strlen(desktop().panel.resultName), 511u);
}

// While a job is active, typing and clicks still change what the controls show, but no check
// corrects the text, no generation starts and no file chooser opens. Once the job ends, the same
// actions take effect again.
TEST_F(FieldCheckTest, NothingIsCheckedOrPressedWhileAJobRuns) {
  start();
  // Static, so that the lambdas below can use it without a capture.
  static bool scanning = true;
  JobSteps steps;
  steps.scanActive = [] { return scanning; };
  // The step does nothing, so the scan stays active until the test itself clears the flag.
  steps.scanStep = [] {};
  desktop().jobs = steps;
  static int starts = 0;
  PanelCommands commands;
  commands.startGeneration = [] { ++starts; };
  desktop().commands = commands;

  type(kFadeToBlackPercent, "500");
  click(kFadeToBlack);
  click(kSizeLarge);
  click(kStartButton);
  click(kTargetChooser);
  EXPECT_EQ(headless::text(kFadeToBlackPercent), "500");  // typed, not checked
  EXPECT_FALSE(headless::checked(kFadeToBlack));          // marks still change
  EXPECT_TRUE(headless::checked(kSizeLarge));
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(headless::choosers().empty());

  // Clearing the flag is enough to lift the lock, as the panel asks scanActive again at the next
  // action.
  scanning = false;
  click(kStartButton);
  EXPECT_EQ(starts, 1);
  // Typing the same text anew runs the check that was held back before, and 500 becomes 100.
  type(kFadeToBlackPercent, "500");
  EXPECT_EQ(headless::text(kFadeToBlackPercent), "100");
  scanning = true;
}

// The scale is text, as in the panel field, and an empty label means that no size is shown.
struct LabelCase {
  int width, height;
  const char* scale;
  int sizeIndex;
  bool landscape;
  const char* label;
};

// The picture's sides are multiplied by the scale and rounded down to whole cells. With 640 x 480
// at scale 1 and cells of 24 x 32, 26 columns and 15 rows fit, which gives 624 x 480.
TEST(SizeLabelTest, MosaicSizeFromPictureScaleAndCells) {
  // For 1e30 the sides are held at 2147483647 before the rounding: down to a multiple of 12 that
  // is 2147483640, and down to a multiple of 16 it is 2147483632. "abc" reads as 0 and so leaves
  // no cell on either side.
  const LabelCase cases[] = {
      {640, 480, "3.00", 0, false, "(1920 x 1440)"},
      {640, 480, "3.00", 2, true, "(1920 x 1440)"},
      {640, 480, "0.1", 2, true, "(64 x 48)"},
      {640, 480, "1", 1, false, "(624 x 480)"},
      {100, 100, "0.1", 0, false, ""},       // both sides under one cell
      {100, 10, "1", 0, false, "(96 x 0)"},  // one side empty still shows
      {640, 480, "abc", 0, false, ""},
      {640, 480, "1e30", 0, false, "(2147483640 x 2147483632)"},
  };
  for (const LabelCase& c : cases) {
    EXPECT_EQ(sizeLabelText(c.width, c.height, c.scale, c.sizeIndex, c.landscape), c.label)
        << c.width << "x" << c.height << " at " << c.scale;
  }
}

TEST_F(FieldCheckTest, SizeLabelFollowsTheControls) {
  start();
  // Neither 650 nor 490 is a multiple of the cell sides used here, so the rounding shows. At 3.00
  // the sides are 1950 and 1470, and cells of 12 x 16 bring them to 1944 and 1456.
  showOwnedPicture(OwnedPicture(gradientPicture(650, 490)));
  type(kPictureScale, "3.00");
  EXPECT_EQ(headless::text(kSizeLabel), "(1944 x 1456)");
  click(kSizeLarge);
  click(kTypeLandscape);
  EXPECT_EQ(headless::text(kSizeLabel), "(1920 x 1440)");
  type(kPictureScale, "0.1");
  EXPECT_EQ(headless::text(kSizeLabel), "(64 x 48)");
  type(kPictureScale, "1");
  // Normal landscape cells are 32 x 24, so 650 x 490 holds 20 of them each way, 640 x 480. Upright
  // cells of 24 x 32 fit 27 by 15, hence 648 x 480.
  click(kSizeNormal);
  EXPECT_EQ(headless::text(kSizeLabel), "(640 x 480)");
  click(kTypePortrait);
  EXPECT_EQ(headless::text(kSizeLabel), "(648 x 480)");
  // The label must use the corrected scale: 0.1 gives 65 x 49, or 2 by 1 cells of 24 x 32. The
  // typed 0.01 would give 6 x 4, less than one cell, and an empty label.
  type(kPictureScale, "0.01");  // corrected to 0.1
  EXPECT_EQ(headless::text(kPictureScale), "0.1");
  EXPECT_EQ(headless::text(kSizeLabel), "(48 x 32)");
  // Without a picture there is nothing to measure, so the recalculation set off by the size click
  // empties the label.
  showOwnedPicture(OwnedPicture(nullptr));
  click(kSizeSmall);
  EXPECT_EQ(headless::text(kSizeLabel), "");
}

// How much of a field each reader of the panel sees: the field checks judge the first 511
// characters, the size label and the start of a run the first 63.
using FieldReadTest = ShellTest;

// The texts are std::string because they are joined from runs of zeros when the test runs.
struct LongFieldCase {
  int id;
  std::string typed;
  std::string shown;  // after the check
};

TEST_F(FieldReadTest, ChecksJudgeTheFirst511Characters) {
  start();
  const std::string zeros511(511, '0'), zeros510(510, '0');
  // The 508 zeros with "150" and the 506 with "99999" are both exactly 511 characters long, so
  // their last digit is the last one judged. A field that passes keeps its whole text, including
  // what lies past the limit.
  const LongFieldCase cases[] = {
      // Digits past the 511th are never seen: the value judged is 0, which passes.
      {kFadeToBlackPercent, zeros511 + "150", zeros511 + "150"},
      {kRepeatCount, zeros511 + "99999", zeros511 + "99999"},
      {kPictureScale, zeros511 + "5", "0.1"},
      // Within the first 511 they are.
      {kFadeToBlackPercent, zeros510 + "7", zeros510 + "7"},
      {kFadeToWhitePercent, std::string(508, '0') + "150", "100"},
      {kRepeatCount, std::string(506, '0') + "99999", "9999"},
      {kPictureScale, zeros510 + "5", zeros510 + "5"},
  };
  for (const LongFieldCase& c : cases) {
    type(c.id, c.typed);
    EXPECT_EQ(headless::text(c.id), c.shown) << c.id << " typed " << c.typed.size() << " characters";
  }
}

TEST_F(FieldReadTest, SizeLabelAndRunReadTheFirst63Characters) {
  start();
  showOwnedPicture(OwnedPicture(gradientPicture(640, 480)));
  const std::string zeros63(63, '0'), zeros62(62, '0');
  // The check sees 3; the label sees only zeros, a scale of 0 and no mosaic.
  type(kPictureScale, zeros63 + "3");
  EXPECT_EQ(headless::text(kPictureScale), zeros63 + "3");
  EXPECT_EQ(headless::text(kSizeLabel), "");
  EXPECT_EQ(readCompositionSettings().pictureScale, 0.0f);
  // With 62 zeros the 3 is the 63rd character, the last one that the label and the run take in.
  type(kPictureScale, zeros62 + "3");
  EXPECT_EQ(headless::text(kSizeLabel), "(1920 x 1440)");
  EXPECT_EQ(readCompositionSettings().pictureScale, 3.0f);

  // The checks see 50 and 8 and let both stand, but the run reads zeros alone, so both settings
  // come out as 0.
  type(kRepeatPercent, zeros63 + "50");
  type(kRepeatCount, zeros63 + "8");
  CompositionSettings s = readCompositionSettings();
  EXPECT_EQ(s.repeatFraction, 0.0f);
  EXPECT_EQ(s.repeatCount, 0);
  type(kRepeatPercent, zeros62 + "5");
  type(kRepeatCount, zeros62 + "8");
  s = readCompositionSettings();
  // The comparison is exact, so the expected value goes through the same double product and
  // narrowing instead of being written as 0.05f.
  EXPECT_EQ(s.repeatFraction, static_cast<float>(5.0 * static_cast<double>(0.01f)));
  EXPECT_EQ(s.repeatCount, 8);
}

}  // namespace
