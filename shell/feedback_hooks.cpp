/*
 * Fills one FeedbackHooks record with functions that draw into the window or change the grid
 * state, then hands it over in a single call, so that engine code can update the window without
 * calling the shell directly.
 */
#include "shell/feedback_hooks.h"

#include "common/feedback.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/grid_view.h"
#include "shell/preview.h"
#include "shell/size_label.h"
#include "shell/status_line.h"

namespace {

void resetGridTopRow() { gridState().gridTopRow = 0; }

// Moves the thumbs alone; preview.scrollX, preview.scrollY and gridTopRow keep their values.
void resetScrollPositions() {
  platformSetScrollPosition(kHorizontalBar, 0);
  platformSetScrollPosition(kVerticalBar, 0);
}

bool askYesNo(const char* caption, const char* text) { return platformAskYesNo(caption, text); }

}  // namespace

void installWindowFeedback() {
  FeedbackHooks hooks;
  hooks.setStatus = setStatus;
  hooks.clearPreview = clearPreview;
  hooks.redrawGrid = redrawGrid;
  hooks.resetGridTopRow = resetGridTopRow;
  hooks.resetScrollPositions = resetScrollPositions;
  hooks.setCurrentPicture = replaceCurrentPicture;
  hooks.showCurrentPictureFromTop = showCurrentPictureFromTop;
  hooks.redrawCurrentPicture = redrawCurrentPicture;
  hooks.updateSizeLabel = updateSizeLabel;
  hooks.askYesNo = askYesNo;
  setFeedbackHooks(hooks);
}
