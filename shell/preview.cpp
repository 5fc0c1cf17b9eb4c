/*
 * Keeps the preview's pixels on the platform's surface and changes them in three steps: fetch a
 * working copy, draw into it, write it back. A non-empty working copy means that a draw is under
 * way; the drawing calls do nothing without one. The picture on show is reached through
 * currentPicture, which points either at ownedPicture or at a mosaic belonging to the run, so it
 * must be redirected before its owner lets the pixels go. Scrolling changes an offset and draws
 * the picture again at the negated offsets.
 */
#include "shell/preview.h"

#include <algorithm>
#include <vector>

#include "imagefile/pixel_image.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"

namespace {

constexpr int kLineStep = 16;
constexpr int kPageStep = 448;

void transferOut(const std::vector<std::uint32_t>& words) {
  if (desktop().preview.bitsPerPixel == 16) {
    std::vector<std::uint16_t> packed(words.size());
    // In this format a working word carries its pixel in the low 16 bits, so the narrowing loses
    // nothing.
    for (std::size_t i = 0; i < words.size(); ++i) packed[i] = static_cast<std::uint16_t>(words[i]);
    platformWriteSurface(packed.data(), 16);
  } else {
    platformWriteSurface(words.data(), 32);
  }
}

}  // namespace

void showOwnedPicture(OwnedPicture picture) {
  DesktopState& state = desktop();
  // The pointer is taken before the move empties picture, and it leaves the run's mosaic before
  // releasePictures may free it.
  state.preview.currentPicture = picture.get();
  state.preview.ownedPicture = std::move(picture);
  state.run.releasePictures();
}

void borrowPicture(const PixelImage* picture) {
  PreviewState& preview = desktop().preview;
  // The owned picture is freed here, so the argument must not point at it.
  preview.ownedPicture.reset();
  preview.currentPicture = picture;
}

// Writes straight to the surface and leaves the working copy alone. Called in the middle of a
// draw, its black would be overwritten by the commit.
void clearPreview() {
  std::vector<std::uint32_t> black(kSurfaceSide * kSurfaceSide, 0);
  transferOut(black);
}

void beginPreviewDraw() {
  PreviewState& preview = desktop().preview;
  std::vector<std::uint32_t>& working = preview.working;
  // Sizes the copy to the whole surface before the platform writes into it.
  working.assign(kSurfaceSide * kSurfaceSide, 0);
  if (preview.bitsPerPixel == 16) {
    std::vector<std::uint16_t> packed(working.size());
    platformReadSurface(packed.data(), 16);
    for (std::size_t i = 0; i < working.size(); ++i) working[i] = packed[i];
  } else {
    platformReadSurface(working.data(), 32);
  }
}

void drawPictureAt(const std::uint8_t* pixels, int width, int height, int left, int top) {
  PreviewState& preview = desktop().preview;
  std::vector<std::uint32_t>& working = preview.working;
  if (working.empty() || pixels == nullptr) return;
  // 64-bit sums: left and width come from pictures and offsets of any size.
  const long long right = static_cast<long long>(left) + width;
  const long long bottom = static_cast<long long>(top) + height;
  if (left >= 511 || top >= 511 || right <= 0 || bottom <= 0) return;
  // Clips to the surface with inclusive ends: left -100 and width 800 give right 700, so x runs
  // from 0 to 511 and reads picture columns 100 to 611.
  const int x0 = std::max(left, 0), x1 = static_cast<int>(std::min<long long>(right - 1, 511));
  const int y0 = std::max(top, 0), y1 = static_cast<int>(std::min<long long>(bottom - 1, 511));
  for (int y = y0; y <= y1; ++y) {
    // Rows follow each other without padding, and the first visible one is y - top. The cast makes
    // the product size_t, so a large picture does not overflow int.
    const std::uint8_t* row = pixels + (static_cast<std::size_t>(y - top) * width) * 4;
    for (int x = x0; x <= x1; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x - left) * 4;
      std::uint32_t b = p[0], g = p[1], r = p[2];
      // The 16-bit form keeps the top five bits of each colour: red 255, green 128, blue 0 gives
      // 31 * 1024 + 16 * 32 + 0 = 32256. The fourth byte is ignored.
      working[static_cast<std::size_t>(y) * kSurfaceSide + x] =
          preview.bitsPerPixel == 16 ? (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3) : b + 256 * g + 65536 * r;
    }
  }
}

void setWorkingPixel(int x, int y, std::uint32_t value) {
  std::vector<std::uint32_t>& working = desktop().preview.working;
  if (working.empty() || x < 0 || y < 0 || x >= kSurfaceSide || y >= kSurfaceSide) return;
  working[static_cast<std::size_t>(y) * kSurfaceSide + x] = value;
}

void commitPreview() {
  std::vector<std::uint32_t>& working = desktop().preview.working;
  if (!working.empty()) transferOut(working);
  // Empty again means no draw is under way; clear alone would keep the capacity, a megabyte, so
  // shrink_to_fit asks for its return.
  working.clear();
  working.shrink_to_fit();
  // Runs on every commit, so a caller that selects a MiniPic sets the pointer afterwards.
  desktop().grid.selectedMiniPic = nullptr;
}

void showPicture(const std::uint8_t* pixels, int width, int height, int left, int top) {
  beginPreviewDraw();
  drawPictureAt(pixels, width, height, left, top);
  commitPreview();
}

void setPictureScrollBars(int width, int height) {
  platformSetScrollRange(kHorizontalBar, 0, width - 1, kSurfaceSide);
  platformSetScrollPosition(kHorizontalBar, 0);
  platformSetScrollRange(kVerticalBar, 0, height - 1, kSurfaceSide);
  platformSetScrollPosition(kVerticalBar, 0);
}

void showCurrentPictureFromTop() {
  PreviewState& preview = desktop().preview;
  const PixelImage* picture = preview.currentPicture;
  // Offsets and mode change even when there is no picture; only the drawing and the bars are
  // skipped.
  preview.scrollX = 0;
  preview.scrollY = 0;
  preview.previewMode = PreviewMode::Picture;
  if (!picture) return;
  showPicture(picture->pixels, picture->width, picture->height, 0, 0);
  setPictureScrollBars(picture->width, picture->height);
}

void redrawCurrentPicture() {
  PreviewState& preview = desktop().preview;
  const PixelImage* picture = preview.currentPicture;
  preview.previewMode = PreviewMode::Picture;
  if (!picture) return;
  // An offset of 100 draws the picture at -100, which brings its column or row 100 to the
  // preview's edge.
  showPicture(picture->pixels, picture->width, picture->height, -preview.scrollX, -preview.scrollY);
}

void scrollPicture(int id, ScrollRequest request, int position) {
  PreviewState& preview = desktop().preview;
  const PixelImage* picture = preview.currentPicture;
  if (preview.previewMode != PreviewMode::Picture || !picture) return;
  if (id != kVerticalBar && id != kHorizontalBar) return;
  // A reference to the chosen axis, so the assignment below changes the preview's own offset.
  int& offset = id == kVerticalBar ? preview.scrollY : preview.scrollX;
  const int extent = id == kVerticalBar ? picture->height : picture->width;
  // A picture 800 high can scroll to 288; one that fits in 512 has limit 0 and stays put.
  const int limit = std::max(extent - kSurfaceSide, 0);
  int next = offset;
  switch (request) {
    case ScrollRequest::LineUp:
      next = std::max(offset - kLineStep, 0);
      break;
    case ScrollRequest::LineDown:
      next = std::min(offset + kLineStep, limit);
      break;
    case ScrollRequest::PageUp:
      // A page of 448 leaves 64 of the 512 pixels in view from before.
      next = std::max(offset - kPageStep, 0);
      break;
    case ScrollRequest::PageDown:
      next = std::min(offset + kPageStep, limit);
      break;
    // The bar never reports a position beyond its range; the clamp keeps a stray one from
    // leaving the picture.
    case ScrollRequest::ThumbPosition:
      next = std::clamp(position, 0, limit);
      break;
    case ScrollRequest::Top:
      next = 0;
      break;
    case ScrollRequest::Bottom:
      next = limit;
      break;
    case ScrollRequest::ThumbTrack:
    case ScrollRequest::EndScroll:
      break;
  }
  if (next == offset) return;
  offset = next;
  // Nothing needs clearing first: along a scrolled axis the limit keeps the picture reaching
  // across the whole preview.
  showPicture(picture->pixels, picture->width, picture->height, -preview.scrollX, -preview.scrollY);
  platformSetScrollPosition(id, offset);
}
