/*
 * Draws the open database's linked list of MiniPics as a grid and turns scroll requests and
 * presses into a top row and a selection. Both drawing and selecting walk the list from its head,
 * skipping seven entries for each row above the view. Drawing goes through the preview's working
 * copy, and each commit there clears the selection, so a selection has to be stored after the last
 * commit. A database that was never opened counts as an empty one.
 */
#include "shell/grid_view.h"

#include <algorithm>

#include "database/minipic.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"
#include "shell/preview.h"
#include "shell/size_label.h"
#include "shell/status_line.h"

namespace {

int miniPicCount() {
  const MiniPicDatabase* database = desktop().database.get();
  return database ? database->count : 0;
}

MiniPic* firstMiniPic() {
  MiniPicDatabase* database = desktop().database.get();
  return database ? database->head : nullptr;
}

// White in the preview's format: the low 28 bits (32-bit) or all 16 bits set.
std::uint32_t frameColour() { return desktop().preview.bitsPerPixel == 16 ? 0xFFFFu : 0x0FFFFFFFu; }

// The frame is one pixel wide on the cell's outer edge: column 2, row 0 spans x 148 to 219 and y 4
// to 75.
void drawFrame(int column, int row) {
  const int left = kCellPitch * column + kGridMargin, top = kCellPitch * row + kGridMargin;
  const int right = left + kCellPitch - 1, bottom = top + kCellPitch - 1;
  const std::uint32_t white = frameColour();
  for (int x = left; x <= right; ++x) {
    setWorkingPixel(x, top, white);
    setWorkingPixel(x, bottom, white);
  }
  for (int y = top; y <= bottom; ++y) {
    setWorkingPixel(left, y, white);
    setWorkingPixel(right, y, white);
  }
}

}  // namespace

void redrawGrid() {
  GridState& grid = desktop().grid;
  setStatus("Drawing...");
  // Blackens the surface first, because beginPreviewDraw reads it back and the thumbnails are
  // drawn over what it finds.
  clearPreview();
  const int count = miniPicCount();
  MiniPic* next = firstMiniPic();
  if (count <= 0 || next == nullptr) return;
  for (long long skip = 7LL * grid.gridTopRow; skip > 0 && next; --skip) next = next->next;
  beginPreviewDraw();
  for (int r = 0; r < kGridRows && next; ++r) {
    for (int c = 0; c < kGridColumns && next; ++c) {
      const bool landscape = next->landscape != 0;
      // The offsets swap with the orientation: a landscape picture in column 2, row 1 starts at
      // (152, 88), any other at (160, 80).
      const int left = kCellPitch * c + (landscape ? 8 : 16);
      const int top = kCellPitch * r + (landscape ? 16 : 8);
      drawPictureAt(levelPixels(*next, 0), levelWidth(*next, 0), levelHeight(*next, 0), left, top);
      next = next->next;
    }
  }
  commitPreview();
  platformSetScrollRange(kHorizontalBar, 0, 512, kSurfaceSide);
  platformSetScrollRange(kVerticalBar, 0, (count / 7 + 1) * kScrollUnitsPerRow, kSurfaceSide);
  desktop().preview.previewMode = PreviewMode::Grid;
  setStatus("");
  updateSizeLabel();
}

void scrollGrid(ScrollRequest request, int position) {
  GridState& grid = desktop().grid;
  const int count = miniPicCount();
  const int last = (count - 1) / 7;
  // The highest top row that still puts the last row at the bottom of the view: 100 MiniPics have
  // last row 14, so 8. With none, -1 / 7 cuts to 0 and bottom is 0.
  const int bottom = std::max(last - 6, 0);
  const int top = grid.gridTopRow;
  int next = top;
  switch (request) {
    case ScrollRequest::LineUp:
      next = std::max(top - 1, 0);
      break;
    case ScrollRequest::LineDown:
      next = std::min(top + 1, bottom);
      break;
    case ScrollRequest::PageUp:
      // A page is six rows, one less than the view, so one row stays in sight.
      next = std::max(top - 6, 0);
      break;
    case ScrollRequest::PageDown:
      next = std::min(top + 6, bottom);
      break;
    case ScrollRequest::ThumbPosition:
      // Adding half a row's 74 units rounds to the nearest row: position 110 gives row 1, 111
      // gives row 2.
      next = (position + 37) / kScrollUnitsPerRow;
      break;
    case ScrollRequest::Top:
      next = 0;
      break;
    case ScrollRequest::Bottom:
      next = bottom;
      break;
    case ScrollRequest::ThumbTrack:
    case ScrollRequest::EndScroll:
      break;
  }
  // A redraw would drop the selection, so a request that moves nothing ends here.
  if (next == top) return;
  grid.gridTopRow = next;
  redrawGrid();
  platformSetScrollPosition(kVerticalBar, grid.gridTopRow * kScrollUnitsPerRow);
}

void selectGridCell(int x, int y) {
  GridState& grid = desktop().grid;
  int width = 0, height = 0;
  platformControlSize(kPreview, width, height);
  if (!(x > 0 && x < width && y > 0 && y < height)) return;
  // Presses in the margins count for the nearest cell: x = 510 gives 506 / 72 = 7, held at column
  // 6.
  const int column = std::clamp((x - kGridMargin) / kCellPitch, 0, kGridColumns - 1);
  const int row = std::clamp((y - kGridMargin) / kCellPitch, 0, kGridRows - 1);
  // With gridTopRow 3, a press on row 1, column 2 gives (1 + 3) * 7 + 2 = 30, counted from the
  // list's head.
  const long long index = (static_cast<long long>(row) + grid.gridTopRow) * 7 + column;
  if (index >= miniPicCount()) return;
  MiniPic* chosen = firstMiniPic();
  for (long long i = 0; i < index && chosen; ++i) chosen = chosen->next;
  if (!chosen) return;
  // The full redraw removes the frame of an earlier selection before the new one is drawn.
  redrawGrid();
  beginPreviewDraw();
  drawFrame(column, row);
  commitPreview();
  // Has to follow commitPreview, which sets this pointer to null. The MiniPic still belongs to the
  // database's list.
  grid.selectedMiniPic = chosen;
  showStatusFormatted("%.63s", chosen->name);
}
