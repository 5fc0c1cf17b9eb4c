// The database grid: layout, scrolling, and selection with its frame.
#include "shell_fixture.h"

namespace {

// The shell is already started when a test body begins, and presses go through the message queue
// like a user's.
class GridViewTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
  }
  void press(int x, int y, MouseButton button = MouseButton::Left) {
    headless::postMousePress(button, x, y);
    deliverAll();
  }
  // The colour of MiniPic i is i + 1, so that the first one differs from the black background,
  // which is 0.
  static std::uint32_t blueOf(int i) { return static_cast<std::uint32_t>(i + 1); }
};

// The picture drawn first has red 7 throughout, so a black pixel at the origin proves that the
// redraw wiped it. With no MiniPics the redraw leaves its "Drawing..." text and the picture mode
// standing.
TEST_F(GridViewTest, EmptyDatabaseLeavesPreviewBlackAndModeUnchanged) {
  openDatabaseWith(0);
  showOwnedPicture(OwnedPicture(gradientPicture(10, 10)));
  showCurrentPictureFromTop();
  redrawGrid();
  EXPECT_EQ(headless::text(kStatusLine), "Drawing...");
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::Picture);
  EXPECT_EQ(headless::surfacePixel(0, 0), 0u);
}

TEST_F(GridViewTest, TenMiniPicsFillTwoRows) {
  openDatabaseWith(10);
  redrawGrid();
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::Grid);
  EXPECT_EQ(headless::text(kStatusLine), "");
  // Landscape thumbnails: columns 72c+8 to 72c+71, rows 72r+16 to 72r+63.
  EXPECT_EQ(headless::surfacePixel(8, 16), blueOf(0));
  EXPECT_EQ(headless::surfacePixel(71, 63), blueOf(0));
  EXPECT_EQ(headless::surfacePixel(7, 16), 0u);
  EXPECT_EQ(headless::surfacePixel(72, 16), 0u);
  EXPECT_EQ(headless::surfacePixel(8, 15), 0u);
  EXPECT_EQ(headless::surfacePixel(8, 64), 0u);
  // A row holds seven cells, so index 6 ends the first row and index 9 is the third cell of the
  // second. The cell after it stays black.
  EXPECT_EQ(headless::surfacePixel(72 * 6 + 8, 16), blueOf(6));
  EXPECT_EQ(headless::surfacePixel(72 * 2 + 8, 72 + 16), blueOf(9));
  EXPECT_EQ(headless::surfacePixel(72 * 3 + 8, 72 + 16), 0u);
  // The bar counts 74 units for a row although a cell is 72 pixels high: two rows make 148.
  EXPECT_EQ(headless::scrollBar(kVerticalBar).max, 148);
  EXPECT_EQ(headless::scrollBar(kHorizontalBar).max, 512);
  EXPECT_EQ(headless::scrollBar(kHorizontalBar).page, 512);

  // Both rows are already in view, so the requests must neither move the grid nor draw it again.
  const int writes = headless::surfaceWrites();
  scroll(kVerticalBar, ScrollRequest::LineDown);
  scroll(kVerticalBar, ScrollRequest::PageDown);
  EXPECT_EQ(desktop().grid.gridTopRow, 0);
  EXPECT_EQ(headless::surfaceWrites(), writes);
}

TEST_F(GridViewTest, PortraitThumbnailsSitUpright) {
  // Passing false gives upright thumbnails, 48 wide and 64 high.
  openDatabaseWith(2, false);
  redrawGrid();
  // Columns 72c+16 to 72c+63, rows 72r+8 to 72r+71.
  EXPECT_EQ(headless::surfacePixel(72 + 16, 8), blueOf(1));
  EXPECT_EQ(headless::surfacePixel(72 + 63, 71), blueOf(1));
  EXPECT_EQ(headless::surfacePixel(72 + 15, 8), 0u);
  EXPECT_EQ(headless::surfacePixel(72 + 64, 8), 0u);
  EXPECT_EQ(headless::surfacePixel(72 + 16, 72), 0u);
}

// The from and to values are top rows, while position is in scroll bar units and matters to the
// thumb requests.
struct GridScrollCase {
  int from;
  ScrollRequest request;
  int position;
  int to;
};

TEST_F(GridViewTest, HundredMiniPicsScrollByRows) {
  openDatabaseWith(100);
  redrawGrid();
  EXPECT_EQ(headless::scrollBar(kVerticalBar).max, 1110);
  // A hundred MiniPics take 15 rows and seven are in view, so the top row is held between 0 and 8.
  // A page is six rows: 5 + 6 = 11 is cut to 8, and 3 - 6 becomes 0. A thumb at 300 gives 300 /
  // 74, row 4, while tracking leaves the row alone until the thumb is released.
  const GridScrollCase cases[] = {
      {5, ScrollRequest::PageDown, 0, 8},  {0, ScrollRequest::ThumbPosition, 300, 4},
      {0, ScrollRequest::Bottom, 0, 8},    {8, ScrollRequest::LineDown, 0, 8},
      {3, ScrollRequest::LineUp, 0, 2},    {3, ScrollRequest::PageUp, 0, 0},
      {4, ScrollRequest::Top, 0, 0},       {4, ScrollRequest::ThumbTrack, 600, 4},
      {4, ScrollRequest::EndScroll, 0, 4}, {0, ScrollRequest::LineDown, 0, 1},
  };
  for (const GridScrollCase& c : cases) {
    // Setting the top row directly keeps a case independent of where the one before it ended.
    desktop().grid.gridTopRow = c.from;
    scroll(kVerticalBar, c.request, c.position);
    EXPECT_EQ(desktop().grid.gridTopRow, c.to) << c.from;
  }
  desktop().grid.gridTopRow = 0;
  scroll(kVerticalBar, ScrollRequest::PageDown);
  EXPECT_EQ(headless::scrollBar(kVerticalBar).position, 6 * 74);
  EXPECT_EQ(headless::surfacePixel(8, 16), blueOf(42));  // row 6 at the top
  scroll(kHorizontalBar, ScrollRequest::LineDown);       // does nothing in grid mode
  EXPECT_EQ(desktop().preview.scrollX, 0);
}

// The frame is one pixel thick and lies in the margin around the thumbnail, which for column 1
// starts at x = 80. Selecting another MiniPic must blank the old frame before the new one counts
// as the selection on show.
TEST_F(GridViewTest, LeftPressSelectsAndFramesTheCell) {
  openDatabaseWith(10);
  redrawGrid();
  press(79, 10);  // column 1, row 0
  EXPECT_EQ(desktop().grid.selectedMiniPic, miniPics_[1]);
  EXPECT_EQ(headless::text(kStatusLine), "m1");
  // The frame is the cell's outer border, 72 + 4 to 72 + 75.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{76, 4}, {147, 4}, {76, 75}, {147, 75}, {100, 4}, {76, 50}}) {
    EXPECT_EQ(headless::surfacePixel(x, y), 0x0FFFFFFFu) << x << "," << y;
  }
  EXPECT_EQ(headless::surfacePixel(75, 4), 0u);
  EXPECT_EQ(headless::surfacePixel(77, 5), 0u);

  press(2, 80);  // column 0, row 1: the earlier frame goes
  EXPECT_EQ(desktop().grid.selectedMiniPic, miniPics_[7]);
  EXPECT_EQ(headless::surfacePixel(76, 4), 0u);
  EXPECT_EQ(headless::surfacePixel(4, 76), 0x0FFFFFFFu);

  // 510 / 72 gives 7, one past the last column, so the press counts for column 6.
  press(510, 10);  // 7 is held to column 6
  EXPECT_EQ(desktop().grid.selectedMiniPic, miniPics_[6]);
}

TEST_F(GridViewTest, PressesThatMeetNoMiniPicChangeNothing) {
  openDatabaseWith(10);
  redrawGrid();
  press(79, 10);
  const int writes = headless::surfaceWrites();
  // These points lie on a zero coordinate, outside the surface, or in an empty cell: (300, 80) is
  // column 4 of row 1, index 11 of a database of 10. The earlier selection must survive them.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {514, 10}, {10, -3}, {300, 80}, {10, 300}}) {
    press(x, y);
    EXPECT_EQ(desktop().grid.selectedMiniPic, miniPics_[1]) << x << "," << y;
  }
  press(10, 10, MouseButton::Right);
  press(10, 10, MouseButton::Middle);
  EXPECT_EQ(desktop().grid.selectedMiniPic, miniPics_[1]);
  // An equal write count shows that not even the existing frame was drawn again.
  EXPECT_EQ(headless::surfaceWrites(), writes);
}

TEST_F(GridViewTest, SelectionIsDroppedByScrollingAndByRedraws) {
  openDatabaseWith(100);
  redrawGrid();
  press(10, 10);
  ASSERT_EQ(desktop().grid.selectedMiniPic, miniPics_[0]);
  scroll(kVerticalBar, ScrollRequest::LineDown);
  EXPECT_EQ(desktop().grid.selectedMiniPic, nullptr);
  EXPECT_EQ(headless::surfacePixel(4, 4), 0u);
  // The press is offset by the top row: 1 * 7 + 0 selects index 7, though the same point selected
  // index 0 before the scroll.
  press(10, 10);  // row 0 on show is grid row 1
  EXPECT_EQ(desktop().grid.selectedMiniPic, miniPics_[7]);
  redrawGrid();
  EXPECT_EQ(desktop().grid.selectedMiniPic, nullptr);
}

TEST_F(GridViewTest, SixteenBitFrameHasEveryBitSet) {
  // The fixture has already started the shell at its default depth, so it is reset before starting
  // again with 16 bits.
  resetShell();
  start(16);
  openDatabaseWith(1);
  redrawGrid();
  press(10, 10);
  EXPECT_EQ(headless::surfacePixel(4, 4), 0xFFFFu);
  EXPECT_EQ(headless::surfacePixel(8, 16), 0u);  // blue 1 is dropped by the 5-bit channel
}

TEST_F(GridViewTest, PressActivatesTheMainWindowAndIsIgnoredWhileLocked) {
  openDatabaseWith(3);
  redrawGrid();
  headless::postActivationLoss();
  deliverAll();
  ASSERT_FALSE(headless::mainWindowActive());
  // A right press selects nothing but still brings the window to the front, so the selection is
  // still empty for the locked press below.
  press(10, 10, MouseButton::Right);
  EXPECT_TRUE(headless::mainWindowActive());

  static bool composing = true;
  JobSteps steps;
  steps.composing = [] { return composing; };
  steps.compositionStep = [] {};
  desktop().jobs = steps;
  press(10, 10);
  EXPECT_EQ(desktop().grid.selectedMiniPic, nullptr);
  composing = false;
}

}  // namespace
