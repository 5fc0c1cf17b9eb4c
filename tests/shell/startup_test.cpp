// Start-up, the panel's defaults, the colour-depth check and the end of the program.
#include "common/generator.h"
#include "shell/desktop_program.h"
#include "shell/field_checks.h"
#include "shell_fixture.h"

namespace {

using StartupTest = ShellTest;

// The program is called without start(), since it makes its own window. A window that can't be
// created gives code 1, unlike an unusable colour depth, which ends with 0.
TEST_F(StartupTest, ProgramWithoutWindowEndsWithCodeOne) {
  headless::failWindowCreation(true);
  EXPECT_EQ(desktopProgram(), 1);
  EXPECT_FALSE(headless::windowShown());
}

TEST_F(StartupTest, CloseEndsWithCodeZeroAndSeedsGeneratorWithTicks) {
  headless::setTickCount(123456);
  // Posted before the call, because desktopProgram runs the loop itself and returns only once that
  // has ended.
  headless::postClose();
  EXPECT_EQ(desktopProgram(), 0);
  EXPECT_TRUE(headless::windowShown());
  EXPECT_FALSE(headless::panelExists());
  Generator expected;
  expected.seed(123456);
  // A second generator seeded with the same ticks must give the same next number. This also fails
  // if start-up or closing draws a number after the seeding.
  EXPECT_EQ(desktop().generator.next(), expected.next());
}

TEST_F(StartupTest, ControlsStartAtTheirDefaults) {
  start();
  EXPECT_EQ(headless::text(kStatusLine), "Quiltora - Version 1.21");
  // These are the texts as shown, so the form counts too: the scale has to stand as 3.00, not 3.
  const std::vector<std::pair<int, std::string>> texts = {{kPictureScale, "3.00"},
                                                          {kFadeToBlackPercent, "100"},
                                                          {kFadeToWhitePercent, "100"},
                                                          {kTintingPercent, "400"},
                                                          {kHueShiftingPercent, "100"},
                                                          {kRepeatCount, "8"},
                                                          {kRepeatPercent, "50"},
                                                          {kDatabaseName, ""},
                                                          {kTargetName, ""},
                                                          {kResultName, ""},
                                                          {kSizeLabel, ""}};
  for (const auto& [id, text] : texts) EXPECT_EQ(headless::text(id), text) << id;

  for (int id :
       {kFadeToBlack, kFadeToWhite, kTinting, kHueShifting, kMirror, kProcessAccurate, kSizeSmall, kTypePortrait}) {
    EXPECT_TRUE(headless::checked(id)) << id;
  }
  // The other choices of the process, size and type groups, whose marked ones were checked above.
  for (int id : {kProcessFast, kSizeLarge, kSizeNormal, kTypeLandscape}) {
    EXPECT_FALSE(headless::checked(id)) << id;
  }
  // The buttons that change a database are disabled while none is open; the name field and the
  // chooser, through which one is opened, are not.
  for (int id : {kAddDirectory, kAddFile, kRemoveFile}) EXPECT_FALSE(headless::enabled(id)) << id;
  for (int id : {kDatabaseName, kDatabaseChooser, kTargetChooser, kStartButton}) {
    EXPECT_TRUE(headless::enabled(id)) << id;
  }
  // A page of 512 covers the whole range 0 to 511, which leaves nothing to scroll, so both bars
  // start disabled.
  for (int id : {kHorizontalBar, kVerticalBar}) {
    headless::ScrollBarState bar = headless::scrollBar(id);
    EXPECT_EQ(bar.min, 0);
    EXPECT_EQ(bar.max, 511);
    EXPECT_EQ(bar.page, 512);
    EXPECT_EQ(bar.position, 0);
    EXPECT_FALSE(bar.enabled);
  }
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::None);
  EXPECT_EQ(desktop().preview.currentPicture, nullptr);
}

TEST_F(StartupTest, ColourDepthChoosesThePreviewFormat) {
  // Pairs of display depth and preview format. Only a 32 bit display gets a 32 bit preview; 24 bit
  // falls to 16 and 8 bit rises to it.
  const std::vector<std::pair<int, int>> cases = {{8, 16}, {16, 16}, {24, 16}, {32, 32}};
  for (const auto& [depth, format] : cases) {
    // SetUp has reset the shell only once, and each depth needs a window of its own, since the
    // format is chosen at start-up.
    resetShell();
    start(depth);
    EXPECT_EQ(desktop().preview.bitsPerPixel, format) << depth;
    EXPECT_TRUE(headless::windowShown());
    EXPECT_TRUE(headless::messageBoxes().empty());
  }
}

TEST_F(StartupTest, UnusableColourDepthShowsStopMessageAndEndsWithZero) {
  // 15 is the case near the limit: close to the accepted 16, but refused all the same.
  for (int depth : {1, 4, 15}) {
    resetShell();
    headless::setDisplayBitsPerPixel(depth);
    EXPECT_EQ(desktopProgram(), 0) << depth;
    EXPECT_FALSE(headless::windowShown());
    // The reset at the top of the loop clears the record, so exactly one box is expected for each
    // depth.
    ASSERT_EQ(headless::messageBoxes().size(), 1u);
    const headless::MessageBoxRecord& box = headless::messageBoxes()[0];
    EXPECT_FALSE(box.question);
    EXPECT_EQ(box.title, "Not enough colours!");
    EXPECT_EQ(box.text, "Windows must be in 8, 16, 24 or 32 bit colour mode.");
  }
}

TEST_F(StartupTest, CloseReleasesTheCurrentPictureAndPostsQuit) {
  start();
  // Ownership of the picture passes to the preview, which has to let it go when the window closes.
  showOwnedPicture(OwnedPicture(gradientPicture(4, 4)));
  headless::postClose();
  headless::postClick(kTargetChooser);  // after the close, nothing reaches the panel
  int exitCode = -1;
  while (loopTurn(exitCode)) {
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(desktop().preview.currentPicture, nullptr);
  // Had the click got through, the chooser it opens would be recorded here.
  EXPECT_TRUE(headless::choosers().empty());
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit, so 12.9 gives 12. Text without a number gives 0. The twenty-digit values exceed even 64
// bits, so the limit has to hold during the conversion and not just when the result is narrowed to
// int.
TEST(WholeNumberTest, ReadsLikeTheStandardConversionAndSaturates) {
  const std::vector<std::pair<const char*, int>> cases = {{"", 0},
                                                          {"abc", 0},
                                                          {"42", 42},
                                                          {"  -7x", -7},
                                                          {"12.9", 12},
                                                          {"+3", 3},
                                                          {"99999999999999999999", 2147483647},
                                                          {"-99999999999999999999", -2147483648}};
  for (const auto& [text, value] : cases) EXPECT_EQ(parseWholeNumber(text), value) << text;
}

}  // namespace
