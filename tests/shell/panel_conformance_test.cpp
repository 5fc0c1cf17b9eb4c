// How much of a field each reader of the panel sees: the field checks judge the first 511
// characters, the size label and the start of a run the first 63.
#include <string>

#include "shell/start_button.h"
#include "shell_fixture.h"

namespace {

using PanelConformanceTest = ShellTest;

struct LongFieldCase {
  int id;
  std::string typed;
  std::string shown;  // after the check
};

TEST_F(PanelConformanceTest, ChecksJudgeTheFirst511Characters) {
  start();
  const std::string zeros511(511, '0'), zeros510(510, '0');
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

TEST_F(PanelConformanceTest, SizeLabelAndRunReadTheFirst63Characters) {
  start();
  showOwnedPicture(OwnedPicture(gradientPicture(640, 480)));
  const std::string zeros63(63, '0'), zeros62(62, '0');
  // The check sees 3; the label sees only zeros, a scale of 0 and no mosaic.
  type(kPictureScale, zeros63 + "3");
  EXPECT_EQ(headless::text(kPictureScale), zeros63 + "3");
  EXPECT_EQ(headless::text(kSizeLabel), "");
  EXPECT_EQ(readCompositionSettings().pictureScale, 0.0f);
  type(kPictureScale, zeros62 + "3");
  EXPECT_EQ(headless::text(kSizeLabel), "(1920 x 1440)");
  EXPECT_EQ(readCompositionSettings().pictureScale, 3.0f);

  type(kRepeatPercent, zeros63 + "50");
  type(kRepeatCount, zeros63 + "8");
  CompositionSettings s = readCompositionSettings();
  EXPECT_EQ(s.repeatFraction, 0.0f);
  EXPECT_EQ(s.repeatCount, 0);
  type(kRepeatPercent, zeros62 + "5");
  type(kRepeatCount, zeros62 + "8");
  s = readCompositionSettings();
  EXPECT_EQ(s.repeatFraction, static_cast<float>(5.0 * static_cast<double>(0.01f)));
  EXPECT_EQ(s.repeatCount, 8);
}

}  // namespace
