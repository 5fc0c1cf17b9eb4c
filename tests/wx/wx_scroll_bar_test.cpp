// The preview's scroll bars worked by the mouse through the display, as a person does: the
// thumb dragged and let go, clicks in the trough on either side of it, the wheel over a bar;
// in picture mode and in grid mode.
#include <gtk/gtk.h>

#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imagefile/pixel_image.h"
#include "resources/panel_template.h"
#include "wx/wx_fixture.h"

namespace {

wxScrollBar* barOf(int id) { return static_cast<wxScrollBar*>(controlById(id)->window); }

// Where a bar's trough and thumb are on the screen, along the bar's length.
struct BarOnScreen {
  bool vertical = false;
  int troughStart = 0, troughEnd = 0;  // screen coordinate along the bar
  int thumbStart = 0, thumbEnd = 0;
  int across = 0;  // screen coordinate of the bar's middle, across it

  wxPoint at(int along) const { return vertical ? wxPoint(across, along) : wxPoint(along, across); }
  wxPoint thumbMiddle() const { return at((thumbStart + thumbEnd) / 2); }
};

BarOnScreen barOnScreen(int id) {
  auto* widget = static_cast<GtkWidget*>(barOf(id)->GetHandle());
  GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(widget));
  GtkAllocation a;
  int sliderStart = 0, sliderEnd = 0;
  // The slider is placed at the next layout after the bar's range or position changed.
  settleUntil(
      [&] {
        gtk_widget_get_allocation(widget, &a);
        gtk_range_get_slider_range(GTK_RANGE(widget), &sliderStart, &sliderEnd);
        const bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_VERTICAL;
        const double length = vertical ? a.height : a.width;
        const double upper = gtk_adjustment_get_upper(adjustment);
        const double value = gtk_adjustment_get_value(adjustment);
        const double page = gtk_adjustment_get_page_size(adjustment);
        return std::abs(sliderStart - length * value / upper) <= 2 &&
               std::abs(sliderEnd - length * (value + page) / upper) <= 2;
      },
      1.0);
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &originX, &originY);
  BarOnScreen bar;
  bar.vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_VERTICAL;
  // The allocation is in the coordinates of the GDK window the bar draws in, the slider's
  // range in the bar's own.
  bar.troughStart = bar.vertical ? originY + a.y : originX + a.x;
  bar.troughEnd = bar.troughStart + (bar.vertical ? a.height : a.width);
  bar.thumbStart = bar.troughStart + sliderStart;
  bar.thumbEnd = bar.troughStart + sliderEnd;
  bar.across = bar.vertical ? originX + a.x + a.width / 2 : originY + a.y + a.height / 2;
  return bar;
}

wxUIActionSimulator& mouse() {
  static wxUIActionSimulator simulator;
  return simulator;
}

void clickAt(const wxPoint& point) {
  mouse().MouseMove(point);
  settleFor(30);
  mouse().MouseClick();
}

// A click in the trough beyond the thumb (towardEnd) or before it.
void clickTrough(int id, bool towardEnd) {
  const BarOnScreen bar = barOnScreen(id);
  ASSERT_TRUE(towardEnd ? bar.thumbEnd < bar.troughEnd - 2 : bar.thumbStart > bar.troughStart + 2)
      << "no trough to click on that side of the thumb";
  clickAt(bar.at(towardEnd ? (bar.thumbEnd + bar.troughEnd) / 2 : (bar.troughStart + bar.thumbStart) / 2));
}

// Takes the thumb, moves it `pixels` along the bar in small steps and holds it there.
void dragThumbAndHold(int id, int pixels) {
  const BarOnScreen bar = barOnScreen(id);
  wxPoint at = bar.thumbMiddle();
  mouse().MouseMove(at);
  settleFor(30);
  mouse().MouseDown();
  settleFor(30);
  for (int moved = 0; moved != pixels;) {
    const int step = std::max(-10, std::min(10, pixels - moved));
    moved += step;
    mouse().MouseMove(bar.vertical ? at + wxPoint(0, moved) : at + wxPoint(moved, 0));
    settleFor(15);
  }
  settleFor(50);
}

void letGo() { mouse().MouseUp(); }

// The thumb's position as the bar shows it, in the program's units.
int shownPosition(int id) { return barOf(id)->GetThumbPosition() + controlById(id)->scroll.min; }

// A picture whose every pixel tells its own column and row: blue and green the low bytes,
// red the high nibbles of each.
PixelImage* positionPicture(int width, int height) {
  PixelImage* picture = newPicture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = picture->pixels + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(x & 255);
      p[1] = static_cast<std::uint8_t>(y & 255);
      p[2] = static_cast<std::uint8_t>(((x >> 8) << 4) | (y >> 8));
      p[3] = 0;
    }
  }
  return picture;
}

// The picture column and row that the preview's top-left pixel shows.
wxPoint shownCorner() {
  std::vector<std::uint32_t> surface(kSurfaceSide * kSurfaceSide);
  platformReadSurface(surface.data(), 32);
  const std::uint32_t v = surface[0];
  const int red = (v >> 16) & 255;
  return wxPoint(static_cast<int>(v & 255) + ((red >> 4) << 8), static_cast<int>((v >> 8) & 255) + ((red & 15) << 8));
}

class WxScrollBarTest : public WxWindowTest {
 protected:
  void showPicture(int width, int height) {
    showOwnedPicture(OwnedPicture(positionPicture(width, height)));
    showCurrentPictureFromTop();
    settle();
  }
  static int offsetOf(int id) { return id == kVerticalBar ? desktop().preview.scrollY : desktop().preview.scrollX; }

  // Waits until the bar's offset is `expected`; says what it was instead.
  static ::testing::AssertionResult offsetBecomes(int id, int expected) {
    settleUntil([&] { return offsetOf(id) == expected; }, 2.0);
    if (offsetOf(id) != expected) {
      return ::testing::AssertionFailure() << "offset " << offsetOf(id) << ", expected " << expected;
    }
    if (shownPosition(id) != expected) {
      return ::testing::AssertionFailure() << "the thumb shows " << shownPosition(id) << ", the offset is " << expected;
    }
    const wxPoint corner = shownCorner();
    const int shown = id == kVerticalBar ? corner.y : corner.x;
    if (shown != expected) return ::testing::AssertionFailure() << "the preview shows offset " << shown;
    return ::testing::AssertionSuccess();
  }

  void TearDown() override {
    letGo();
    settleFor(30);
    WxWindowTest::TearDown();
  }
};

TEST_F(WxScrollBarTest, TroughClicksPageByTheProgramsStepsUpToEitherEnd) {
  struct Case {
    int width, height, bar;
    bool towardEnd;
    int expected;
  };
  // 1000 x 600: limits 488 and 88; 800 x 600: 288 and 88. Moves that reach an end stop at
  // it, however far the toolkit's own page would have gone.
  const Case cases[] = {
      {1000, 600, kHorizontalBar, true, 448}, {1000, 600, kHorizontalBar, true, 488},
      {1000, 600, kHorizontalBar, false, 40}, {1000, 600, kHorizontalBar, false, 0},
      {1000, 600, kVerticalBar, true, 88},    {1000, 600, kVerticalBar, false, 0},
      {800, 600, kHorizontalBar, true, 288},  {800, 600, kHorizontalBar, false, 0},
  };
  int shownWidth = 0;
  for (const Case& c : cases) {
    if (c.width != shownWidth) showPicture(c.width, c.height);
    shownWidth = c.width;
    clickTrough(c.bar, c.towardEnd);
    EXPECT_TRUE(offsetBecomes(c.bar, c.expected))
        << c.width << " x " << c.height << (c.bar == kVerticalBar ? " vertical" : " horizontal")
        << (c.towardEnd ? " page down" : " page up");
  }
}

TEST_F(WxScrollBarTest, ADraggedThumbScrollsThePictureWhereItIsLetGo) {
  showPicture(1000, 600);
  for (int bar : {kHorizontalBar, kVerticalBar}) {
    dragThumbAndHold(bar, bar == kHorizontalBar ? 120 : 40);
    // While it is held the thumb follows the mouse and the picture stays.
    const int held = shownPosition(bar);
    EXPECT_GT(held, 0);
    EXPECT_EQ(offsetOf(bar), 0);
    letGo();
    EXPECT_TRUE(offsetBecomes(bar, held)) << (bar == kVerticalBar ? "vertical" : "horizontal");
  }
  // Back to the start, in both directions of drag.
  dragThumbAndHold(kHorizontalBar, -300);
  letGo();
  EXPECT_TRUE(offsetBecomes(kHorizontalBar, 0));
}

TEST_F(WxScrollBarTest, InTheGridTheThumbAndTheTroughMoveWholeRows) {
  showGridOf(100);  // rows 0 to 14; the last top row is 8; range 0 to 1110
  ASSERT_EQ(desktop().preview.previewMode, PreviewMode::Grid);
  auto rowBecomes = [](int expected) {
    settleUntil([&] { return desktop().grid.gridTopRow == expected; }, 2.0);
    return desktop().grid.gridTopRow == expected && shownPosition(kVerticalBar) == expected * 74;
  };
  clickTrough(kVerticalBar, true);
  EXPECT_TRUE(rowBecomes(6)) << desktop().grid.gridTopRow;
  clickTrough(kVerticalBar, true);
  EXPECT_TRUE(rowBecomes(8)) << desktop().grid.gridTopRow;
  clickTrough(kVerticalBar, false);
  EXPECT_TRUE(rowBecomes(2)) << desktop().grid.gridTopRow;
  clickTrough(kVerticalBar, false);
  EXPECT_TRUE(rowBecomes(0)) << desktop().grid.gridTopRow;

  // Let go anywhere: the nearest row is shown and the thumb moves to it.
  dragThumbAndHold(kVerticalBar, 100);
  const int held = shownPosition(kVerticalBar);
  EXPECT_EQ(desktop().grid.gridTopRow, 0);
  letGo();
  EXPECT_TRUE(rowBecomes((held + 37) / 74)) << "let go at " << held << ", row " << desktop().grid.gridTopRow;
  EXPECT_GT(desktop().grid.gridTopRow, 0);
}

TEST_F(WxScrollBarTest, TheWheelOverABarStepsThatBarByLines) {
  showPicture(1000, 600);
  for (int id : {kVerticalBar, kHorizontalBar}) {
    const BarOnScreen bar = barOnScreen(id);
    mouse().MouseMove(bar.at((bar.troughStart + bar.troughEnd) / 2));
    settleFor(30);
    // Buttons 5 and 4 are the wheel turned down and up, as the X server reports them.
    ASSERT_EQ(std::system("xdotool click --repeat 3 --delay 30 5"), 0);
    EXPECT_TRUE(offsetBecomes(id, 48)) << id;
    ASSERT_EQ(std::system("xdotool click 4"), 0);
    EXPECT_TRUE(offsetBecomes(id, 32)) << id;
  }
}

}  // namespace
