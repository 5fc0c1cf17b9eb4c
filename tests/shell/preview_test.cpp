// The preview surface: conversion, clipping, and picture-mode scrolling.
#include "shell_fixture.h"

namespace {

using PreviewTest = ShellTest;

TEST_F(PreviewTest, PixelsConvertInBothFormats) {
  PixelImage* p = newPicture(1, 1);
  p->pixels[0] = 7;    // blue
  p->pixels[1] = 128;  // green
  p->pixels[2] = 255;  // red
  for (int bits : {16, 32}) {
    // The surface format is set at start, so the shell begins afresh for the second depth. The
    // picture belongs to the test and outlasts both.
    resetShell();
    start(bits);
    showPicture(p->pixels, 1, 1, 0, 0);
    // The 16-bit format keeps the top five bits of a channel: 255 becomes 31, 128 becomes 16 and 7
    // becomes 0, with red shifted by ten bits and green by five.
    const std::uint32_t expected = bits == 16 ? 31 * 1024 + 16 * 32 + 0 : 7 + 256 * 128 + 65536 * 255;
    EXPECT_EQ(headless::surfacePixel(0, 0), expected) << bits;
    EXPECT_EQ(headless::surfacePixel(1, 0), 0u);
  }
  freePicture(p);
}

TEST_F(PreviewTest, SixteenBitSurfaceSurvivesRedraws) {
  start(16);
  PixelImage* p = gradientPicture(20, 20);
  showPicture(p->pixels, 20, 20, 0, 0);
  const std::uint32_t before = headless::surfacePixel(19, 19);
  // The second picture covers a single pixel at (100, 100), so (19, 19) may change only through
  // the round trip between formats. That trip must lose nothing, or the preview would drift with
  // repeated drawing.
  showPicture(p->pixels, 1, 1, 100, 100);  // read back, draw elsewhere, write again
  EXPECT_EQ(headless::surfacePixel(19, 19), before);
  freePicture(p);
}

TEST_F(PreviewTest, PicturesAreClippedToTheSurface) {
  start();
  PixelImage* p = gradientPicture(300, 200);
  struct Case {
    int left, top;
    int x, y;  // a surface pixel
    bool drawn;
    int column, row;  // the picture pixel it shows when drawn
  };
  // The picture pixel is the surface pixel less the offset: at (-10, -20) the origin shows column
  // 10, row 20, and at (400, 400) the corner 511 shows 111. At -300 or -200 the picture ends just
  // before the surface begins.
  const Case cases[] = {
      {0, 0, 299, 199, true, 299, 199},     {0, 0, 300, 0, false, 0, 0},   {-10, -20, 0, 0, true, 10, 20},
      {400, 400, 511, 511, true, 111, 111}, {511, 0, 511, 0, false, 0, 0},  // 511 or more draws nothing at all
      {0, 511, 0, 511, false, 0, 0},        {-300, 0, 0, 0, false, 0, 0},  {0, -200, 0, 0, false, 0, 0},
      {510, 0, 510, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    // Without this, pixels of the previous case would remain where the present one must draw
    // nothing.
    clearPreview();
    showPicture(p->pixels, 300, 200, c.left, c.top);
    // Red is 7 across the whole gradient, so even its pixel at column 0, row 0 differs from an
    // undrawn one.
    const std::uint32_t expected =
        c.drawn ? static_cast<std::uint32_t>((c.column & 0xFF) + 256 * (c.row & 0xFF) + 65536 * 7) : 0;
    EXPECT_EQ(headless::surfacePixel(c.x, c.y), expected) << c.left << "," << c.top;
  }
  freePicture(p);
}

TEST_F(PreviewTest, SmallPictureDisablesScrollingAndLeavesRestBlack) {
  start();
  showOwnedPicture(OwnedPicture(gradientPicture(300, 200)));
  clearPreview();
  showCurrentPictureFromTop();
  EXPECT_NE(headless::surfacePixel(299, 199), 0u);
  EXPECT_EQ(headless::surfacePixel(300, 199), 0u);
  EXPECT_EQ(headless::surfacePixel(299, 200), 0u);
  EXPECT_FALSE(headless::scrollBar(kHorizontalBar).enabled);
  EXPECT_FALSE(headless::scrollBar(kVerticalBar).enabled);
  // The requests go straight to scrollPicture, so it is the offset limit that is tested here: a
  // picture smaller than the surface has nowhere to move.
  for (ScrollRequest r : {ScrollRequest::LineDown, ScrollRequest::PageDown, ScrollRequest::Bottom}) {
    scrollPicture(kHorizontalBar, r, 0);
    scrollPicture(kVerticalBar, r, 0);
  }
  EXPECT_EQ(desktop().preview.scrollX, 0);
  EXPECT_EQ(desktop().preview.scrollY, 0);
}

// The position is the thumb's place and has an effect in the ThumbPosition row alone.
struct ScrollCase {
  int id;
  int from;
  ScrollRequest request;
  int position;
  int to;
};

TEST_F(PreviewTest, ScrollRequestsMoveTheOffsetWithinTheLimit) {
  start();
  showOwnedPicture(OwnedPicture(gradientPicture(1000, 600)));
  showCurrentPictureFromTop();
  EXPECT_EQ(headless::scrollBar(kHorizontalBar).max, 999);
  EXPECT_EQ(headless::scrollBar(kVerticalBar).max, 599);
  EXPECT_TRUE(headless::scrollBar(kVerticalBar).enabled);
  // The limit is the picture side less the 512 of the surface: 1000 leaves 488 and 600 leaves 88.
  // A line is 16, so 80 + 16 = 96 is cut to 88, and 10 - 16 is raised to 0.
  const ScrollCase cases[] = {
      {kVerticalBar, 80, ScrollRequest::LineDown, 0, 88},
      {kVerticalBar, 10, ScrollRequest::LineUp, 0, 0},
      {kVerticalBar, 0, ScrollRequest::PageDown, 0, 88},
      {kHorizontalBar, 100, ScrollRequest::PageDown, 0, 488},
      {kHorizontalBar, 400, ScrollRequest::PageUp, 0, 0},
      {kHorizontalBar, 10, ScrollRequest::LineDown, 0, 26},
      {kHorizontalBar, 0, ScrollRequest::ThumbPosition, 321, 321},
      {kHorizontalBar, 50, ScrollRequest::ThumbTrack, 321, 50},
      {kHorizontalBar, 50, ScrollRequest::EndScroll, 0, 50},
      {kHorizontalBar, 50, ScrollRequest::Bottom, 0, 488},
      {kVerticalBar, 50, ScrollRequest::Top, 0, 0},
  };
  for (const ScrollCase& c : cases) {
    int& offset = c.id == kVerticalBar ? desktop().preview.scrollY : desktop().preview.scrollX;
    offset = c.from;
    // The bar is put in step with the offset, so that requests which move nothing can be checked
    // to leave both where they were.
    platformSetScrollPosition(c.id, c.from);
    scroll(c.id, c.request, c.position);
    EXPECT_EQ(offset, c.to) << c.id << " from " << c.from;
    EXPECT_EQ(headless::scrollBar(c.id).position, c.to) << c.id << " from " << c.from;
  }
  // The picture is drawn at the new offsets.
  desktop().preview.scrollX = 0;
  desktop().preview.scrollY = 0;
  scroll(kHorizontalBar, ScrollRequest::LineDown);
  scroll(kVerticalBar, ScrollRequest::LineDown);
  EXPECT_EQ(headless::surfacePixel(0, 0), 16u + 256u * 16u + 65536u * 7u);
}

TEST_F(PreviewTest, ScrollingDoesNothingWithoutAPictureMode) {
  start();
  showOwnedPicture(OwnedPicture(gradientPicture(1000, 600)));
  // The range is set by hand so that the bar has room to move, which leaves the missing preview
  // mode as the reason that nothing happens.
  platformSetScrollRange(kHorizontalBar, 0, 999, 512);
  const int writes = headless::surfaceWrites();
  scroll(kHorizontalBar, ScrollRequest::LineDown);  // mode is still None
  EXPECT_EQ(desktop().preview.scrollX, 0);
  EXPECT_EQ(headless::surfaceWrites(), writes);
}

}  // namespace
