/*
 * Forwards display requests to one program-wide set of hooks, each tested for null before its
 * call. The hooks take no context argument, so an installed function must find its own window or
 * state. Installing overwrites the whole set; a default FeedbackHooks turns everything off.
 */
#include "common/feedback.h"

namespace {
FeedbackHooks installed;
}

void setFeedbackHooks(const FeedbackHooks& hooks) { installed = hooks; }

void showStatus(const char* text) {
  if (installed.setStatus) installed.setStatus(text);
}
void feedbackClearPreview() {
  if (installed.clearPreview) installed.clearPreview();
}
void feedbackRedrawGrid() {
  if (installed.redrawGrid) installed.redrawGrid();
}
void feedbackResetGridTopRow() {
  if (installed.resetGridTopRow) installed.resetGridTopRow();
}
void feedbackResetScrollPositions() {
  if (installed.resetScrollPositions) installed.resetScrollPositions();
}
// Without a hook the call does nothing, so the picture is neither taken over nor released here.
void feedbackSetCurrentPicture(PixelImage* picture) {
  if (installed.setCurrentPicture) installed.setCurrentPicture(picture);
}
void feedbackShowCurrentPictureFromTop() {
  if (installed.showCurrentPictureFromTop) installed.showCurrentPictureFromTop();
}
void feedbackRedrawCurrentPicture() {
  if (installed.redrawCurrentPicture) installed.redrawCurrentPicture();
}
void feedbackUpdateSizeLabel() {
  if (installed.updateSizeLabel) installed.updateSizeLabel();
}
bool feedbackAskYesNo(const char* caption, const char* text) {
  return installed.askYesNo ? installed.askYesNo(caption, text) : false;
}
