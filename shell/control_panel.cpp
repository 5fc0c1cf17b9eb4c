/*
 * Sets the panel's starting state and routes its later events to the code that acts on them.
 * Initialisation fills the controls and settles the preview's pixel depth; afterwards panelEvent
 * passes each accepted event to a handler by kind, which then chooses by control id or preview
 * mode. Database and start actions go through the command table in the shared desktop state, while
 * the rest call shell functions directly.
 */
#include "shell/control_panel.h"

#include "shell/desktop_state.h"

#include "resources/panel_template.h"
#include "shell/field_checks.h"
#include "shell/grid_view.h"
#include "shell/job_loop.h"
#include "shell/preview.h"
#include "shell/size_label.h"
#include "shell/status_line.h"
#include "shell/target_chooser.h"

namespace {

constexpr double kVersion = 1.21;

void run(void (*command)()) {
  if (command) command();
}

void clicked(int id) {
  const PanelCommands& commands = desktop().commands;
  switch (id) {
    case kDatabaseChooser:
      run(commands.chooseDatabase);
      break;
    case kAddFile:
      run(commands.addPictureFile);
      break;
    case kAddDirectory:
      run(commands.addDirectory);
      break;
    case kRemoveFile:
      run(commands.removeFile);
      break;
    case kTargetChooser:
      chooseTargetPicture();
      break;
    case kStartButton:
      run(commands.startGeneration);
      break;
    case kSizeLarge:
    case kSizeNormal:
    case kTypeLandscape:
    case kSizeSmall:
    case kTypePortrait:
      updateSizeLabel();
      break;
    // Check boxes and the Fast and Accurate buttons end here: clicking them starts no action.
    default:
      break;
  }
}

void textChanged(int id) {
  const PanelCommands& commands = desktop().commands;
  switch (id) {
    case kDatabaseName:
      run(commands.databaseNameChanged);
      break;
    case kTargetName:
      deriveResultName();
      break;
    case kPictureScale:
      checkPictureScale();
      break;
    case kFadeToBlackPercent:
    case kFadeToWhitePercent:
    case kHueShiftingPercent:
    case kRepeatPercent:
      checkPercentField(id);
      break;
    // Tinting is checked as a count despite its id's name; its default of 400 is already above
    // 100.
    case kTintingPercent:
    case kRepeatCount:
      checkCountField(id);
      break;
    case kResultName:
      copyResultName();
      break;
    default:
      break;
  }
}

void scrolled(int id, ScrollRequest request, int position) {
  // Picture mode uses both bars, grid mode only the vertical one, and with no preview the request
  // is dropped.
  const PreviewMode mode = desktop().preview.previewMode;
  if (mode == PreviewMode::Picture) scrollPicture(id, request, position);
  if (mode == PreviewMode::Grid && id == kVerticalBar) scrollGrid(request, position);
}

void mousePressed(const PanelEvent& event) {
  // Activation does not use up the press: the same click can go on to select a grid cell.
  if (!platformMainWindowActive()) platformActivateMainWindow();
  if (event.button == MouseButton::Left && desktop().preview.previewMode == PreviewMode::Grid) {
    selectGridCell(event.x, event.y);
  }
}

}  // namespace

bool initialisePanel() {
  DesktopState& state = desktop();
  PanelTexts& texts = state.panel;
  texts.targetName[0] = '\0';
  PreviewState& preview = state.preview;
  preview.previewMode = PreviewMode::None;
  showOwnedPicture(nullptr);
  state.grid.selectedMiniPic = nullptr;

  showStatusFormatted("Quiltora - Version %.2f", kVersion);

  platformSetText(kPictureScale, "3.00");
  platformSetText(kFadeToBlackPercent, "100");
  platformSetText(kFadeToWhitePercent, "100");
  platformSetText(kTintingPercent, "400");
  platformSetText(kHueShiftingPercent, "100");
  platformSetText(kRepeatCount, "8");
  platformSetText(kRepeatPercent, "50");

  // Marks one radio button from each of the three groups, besides the five check boxes.
  for (int id :
       {kFadeToBlack, kFadeToWhite, kTinting, kHueShifting, kMirror, kProcessAccurate, kSizeSmall, kTypePortrait}) {
    platformSetChecked(id, true);
  }

  for (int id : {kHorizontalBar, kVerticalBar}) {
    platformSetScrollRange(id, 0, 511, kSurfaceSide);
    platformSetScrollPosition(id, 0);
  }

  // Depths 16 and 32 are kept, while 8 and 24 work with 16-bit pixels. Any other, such as 4, fails
  // after the defaults are already in place and leaves bitsPerPixel unchanged.
  const int depth = platformDisplayBitsPerPixel();
  if (depth == 16 || depth == 32) {
    preview.bitsPerPixel = depth;
  } else if (depth == 8 || depth == 24) {
    preview.bitsPerPixel = 16;
  } else {
    platformStopMessage("Not enough colours!", "Windows must be in 8, 16, 24 or 32 bit colour mode.");
    return false;
  }

  return true;
}

// The kind decides which fields are read: id for clicks and text, id with request and position for
// scrolling, button with x and y for the mouse. Events refused during a job are not queued for
// later.
void panelEvent(const PanelEvent& event) {
  // While a job runs only the preview scrolls; everything typed or marked waits unchecked.
  if (jobRunning() && event.kind != PanelEventKind::Scroll) return;
  switch (event.kind) {
    case PanelEventKind::Clicked:
      clicked(event.id);
      break;
    case PanelEventKind::TextChanged:
      textChanged(event.id);
      break;
    case PanelEventKind::Scroll:
      scrolled(event.id, event.request, event.position);
      break;
    case PanelEventKind::MousePress:
      mousePressed(event);
      break;
  }
}
