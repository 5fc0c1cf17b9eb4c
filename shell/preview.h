// The 512 x 512 preview: what it shows, its drawing operations and picture-mode scrolling.
#pragma once

#include <cstdint>
#include <vector>

#include "imagefile/owned_picture.h"
#include "platform/platform.h"

enum class PreviewMode { None, Picture, Grid };

struct PreviewState {
  PreviewMode previewMode = PreviewMode::None;
  int scrollX = 0;  // the picture column at the preview's left edge in picture mode
  int scrollY = 0;  // the picture row at its top edge
  // The picture shown in picture mode: ownedPicture (a target the panel loaded), or a run's
  // mosaic, which the run owns and the preview borrows.
  const PixelImage* currentPicture = nullptr;
  OwnedPicture ownedPicture;
  int bitsPerPixel = 32;  // the working copy's format, 16 or 32
  // The working copy between beginPreviewDraw and commitPreview, one word a pixel in either
  // format (the 16-bit form is packed on the way out).
  std::vector<std::uint32_t> working;
};

// Makes picture (null for none) the current picture, owned by the preview. A run's mosaic
// shown before is no longer needed and is released unless the run is active.
void showOwnedPicture(OwnedPicture picture);
// Makes a run's mosaic the current picture, borrowed; a picture the preview owned goes.
void borrowPicture(const PixelImage* picture);

// Every surface pixel black, shown at once; the grid selection stays.
void clearPreview();
// Fetches the surface into the working copy.
void beginPreviewDraw();
// Copies the visible part of a picture of 4-byte blue-green-red pixels into the working
// copy with its top-left corner at (left, top), converting to the preview's format.
void drawPictureAt(const std::uint8_t* pixels, int width, int height, int left, int top);
// Sets one working-copy pixel to a value already in the preview's format.
void setWorkingPixel(int x, int y, std::uint32_t value);
// Writes the working copy back, shows it, releases it and drops the grid selection.
void commitPreview();
// beginPreviewDraw, drawPictureAt, commitPreview; nothing is cleared first.
void showPicture(const std::uint8_t* pixels, int width, int height, int left, int top);

// Both bars: range 0 to side - 1, page 512, position 0.
void setPictureScrollBars(int width, int height);
// Scroll offsets 0, picture mode, the current picture drawn at (0, 0) over what is there,
// and its scroll bars.
void showCurrentPictureFromTop();
// Picture mode, and the current picture drawn at the current scroll offsets.
void redrawCurrentPicture();

// A scroll request from bar `id` in picture mode.
void scrollPicture(int id, ScrollRequest request, int position);
