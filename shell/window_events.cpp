/*
 * Connects the engine to the window: four handlers are handed over together, and through them the
 * engine's news reaches the status line, preview, grid and question box. They ignore their context
 * argument and keep no state of their own.
 */
#include "shell/window_events.h"

#include "common/engine_events.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"
#include "shell/grid_view.h"
#include "shell/preview.h"
#include "shell/status_line.h"

namespace {

void status(void*, const char* text) { setStatus(text); }

void pictureChanged(void*, const PictureChange& change) {
  if (change.newPicture) {
    // A run's mosaic, from its first state: the preview shows it from its corner.
    borrowPicture(change.picture);
    clearPreview();
    showCurrentPictureFromTop();
  } else if (change.picture == desktop().preview.currentPicture) {
    // A change to a picture that is not on show draws nothing.
    redrawCurrentPicture();
  }
}

void databaseChanged(void*, const MiniPicDatabase&, DatabaseChange change) {
  switch (change) {
    case DatabaseChange::Opened:
      // Only the row is reset here; the grid is redrawn when Loaded arrives.
      desktop().grid.gridTopRow = 0;
      clearPreview();
      break;
    case DatabaseChange::Loaded:
      platformSetScrollPosition(kHorizontalBar, 0);
      platformSetScrollPosition(kVerticalBar, 0);
      redrawGrid();
      break;
    case DatabaseChange::Edited:
      redrawGrid();
      break;
  }
}

bool askYesNo(void*, const char* caption, const char* text) { return platformAskYesNo(caption, text); }

}  // namespace

void installWindowEvents() {
  EngineEvents events;
  events.status = status;
  events.pictureChanged = pictureChanged;
  events.databaseChanged = databaseChanged;
  events.askYesNo = askYesNo;
  installEngineEvents(events);
}
