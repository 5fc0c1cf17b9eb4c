// The target picture's chooser: cancel, load, failure to load, switching from the grid.
#include "common/text_copy.h"
#include "shell_fixture.h"
#include "support/temp_dir.h"

namespace {

// Exercises the target chooser with a prepared answer or a cancel, and then looks at the panel's
// texts, the preview's state and single pixels of the surface. Pictures are written to a temporary
// folder and chosen by full path, so the working directory stays as it is. Gradient pictures make
// each position recognisable by its colour.
class TargetChooserTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
  }
  std::string savedPicture(const std::string& name, int width, int height) {
    PixelImage* p = gradientPicture(width, height);
    const std::string path = dir_.file(name);
    EXPECT_EQ(savePicture(p, path.c_str()), SaveResult::Written);
    freePicture(p);
    return path;
  }
  TempDir dir_;
};

TEST_F(TargetChooserTest, CancellingChangesNothing) {
  // Stands in for an earlier choice; no such file is needed, since the chooser is only offered the
  // path as its initial name.
  copyText(desktop().panel.targetPath, sizeof desktop().panel.targetPath, "/earlier/sea.jpg");
  headless::cancelChooser();
  click(kTargetChooser);
  ASSERT_EQ(headless::choosers().size(), 1u);
  const headless::ChooserRecord& shown = headless::choosers()[0];
  EXPECT_EQ(shown.title, "Graphic File...");
  // Targets may be any type that is read, GIF included.
  EXPECT_EQ(shown.filter.rfind("All pictures|*.[bB][mM][pP];*.[gG][iI][fF];*.[jJ][pP][gG];", 0), 0u) << shown.filter;
  EXPECT_EQ(shown.initialName, "/earlier/sea.jpg");
  EXPECT_EQ(headless::text(kTargetName), "");
  // A cancelled chooser leaves the start-up text standing, whereas a completed choice empties the
  // status line.
  EXPECT_EQ(headless::text(kStatusLine), "Quiltora - Version 1.21");
  EXPECT_STREQ(desktop().panel.targetPath, "/earlier/sea.jpg");
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::None);
}

TEST_F(TargetChooserTest, ChosenPictureIsShownFromItsCorner) {
  const std::string path = savedPicture("photo.bmp", 700, 300);
  headless::answerChooser(path, "photo.bmp");
  click(kTargetChooser);
  EXPECT_EQ(headless::text(kTargetName), "photo.bmp");
  EXPECT_EQ(headless::text(kResultName), "QLTR_photo.bmp");
  EXPECT_STREQ(desktop().panel.resultName, "QLTR_photo.bmp");
  EXPECT_STREQ(desktop().panel.targetPath, path.c_str());
  EXPECT_EQ(headless::text(kStatusLine), "");
  // The label shows the size at the default scale of 3, not the file's own: 700 becomes 2100. The
  // height of 300 would give 900 but is shown as 896, so it is not always the plain product.
  EXPECT_EQ(headless::text(kSizeLabel), "(2100 x 896)");
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::Picture);
  ASSERT_NE(desktop().preview.currentPicture, nullptr);
  EXPECT_EQ(desktop().preview.currentPicture->width, 700);
  // A surface pixel packs blue lowest, then green, then red: (5, 6) is 5 + 1536 + 458752 = 460293.
  // The match shows that the picture is drawn from its top left corner, unscaled.
  EXPECT_EQ(headless::surfacePixel(5, 6), 5u + 256u * 6u + 65536u * 7u);
  // The preview's page is 512 pixels: 700 doesn't fit across, 300 fits down.
  EXPECT_TRUE(headless::scrollBar(kHorizontalBar).enabled);
  EXPECT_FALSE(headless::scrollBar(kVerticalBar).enabled);
}

TEST_F(TargetChooserTest, UnreadablePictureKeepsThePreviousOne) {
  const std::string good = savedPicture("first.bmp", 20, 10);
  headless::answerChooser(good, "first.bmp");
  click(kTargetChooser);
  const PixelImage* first = desktop().preview.currentPicture;
  ASSERT_NE(first, nullptr);

  // Three bytes that are no picture, so the choice itself succeeds and only the reading fails.
  dir_.write("broken.pcx", std::string("\x01\x02\x03"));
  headless::answerChooser(dir_.file("broken.pcx"), "broken.pcx");
  click(kTargetChooser);
  // The same pointer, so the earlier picture was kept and not read again.
  EXPECT_EQ(desktop().preview.currentPicture, first);
  EXPECT_EQ(headless::text(kTargetName), "broken.pcx");
  // The names follow the new choice although its picture couldn't be read, and the result takes
  // the ending .bmp whatever the target's type.
  EXPECT_EQ(headless::text(kResultName), "QLTR_broken.bmp");
  EXPECT_EQ(headless::text(kStatusLine), "");
  // The last pixel of the 20 x 10 picture, so the earlier one still stands on the surface to its
  // far corner.
  EXPECT_EQ(headless::surfacePixel(19, 9), 19u + 256u * 9u + 65536u * 7u);
  EXPECT_TRUE(headless::messageBoxes().empty());
}

TEST_F(TargetChooserTest, TargetChosenOverTheGridSwitchesToPicture) {
  openDatabaseWith(3);
  // Filling the database alone doesn't touch the preview; this call draws the thumbnails and puts
  // it in grid mode.
  redrawGrid();
  ASSERT_EQ(desktop().preview.previewMode, PreviewMode::Grid);
  headless::answerChooser(savedPicture("t.bmp", 30, 30), "t.bmp");
  click(kTargetChooser);
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::Picture);
  // The point lies outside the 30 x 30 picture, so drawing the picture alone wouldn't have covered
  // it: the surface must be cleared on the switch.
  EXPECT_EQ(headless::surfacePixel(100, 20), 0u);  // where a thumbnail was
}

}  // namespace
