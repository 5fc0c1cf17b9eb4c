// The database as thumbnails in the preview: seven to a row, seven rows on show, scrolled
// by whole rows; a left press selects one MiniPic.
#pragma once

#include "platform/platform.h"

struct MiniPic;

struct GridState {
  int gridTopRow = 0;                  // the first row on show
  MiniPic* selectedMiniPic = nullptr;  // dropped by every redraw of the preview
};

constexpr int kGridColumns = 7;
constexpr int kGridRows = 7;
constexpr int kCellPitch = 72;
constexpr int kGridMargin = 4;
constexpr int kScrollUnitsPerRow = 74;

// Draws the open database's grid from gridTopRow and switches the preview to grid mode (an empty database
// leaves the preview black and the mode as it was).
void redrawGrid();
// A vertical scroll request in grid mode.
void scrollGrid(ScrollRequest request, int position);
// A left press at (x, y) from the preview control's outer corner, in grid mode.
void selectGridCell(int x, int y);
