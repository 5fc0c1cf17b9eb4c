// What the engine shows. The engine never knows who is watching: the desktop program
// installs hooks that draw into its window, the batch tool prints, tests record.
// Every hook is optional; a null hook does nothing (askYesNo then answers no).
#pragma once

struct PixelImage;

struct FeedbackHooks {
  // Shows text in the status line, replacing what was there.
  void (*setStatus)(const char* text) = nullptr;
  // Turns every preview pixel black and shows it at once.
  void (*clearPreview)() = nullptr;
  // Draws the database grid from its top row; switches the preview to the grid when the
  // database holds a MiniPic.
  void (*redrawGrid)() = nullptr;
  // Sets the grid's top row to 0 (a database was loaded).
  void (*resetGridTopRow)() = nullptr;
  // Sets the positions of both preview scroll bars to 0.
  void (*resetScrollPositions)() = nullptr;
  // Makes picture the preview's current picture. The preview owns it from now on and
  // releases the picture it held before; nullptr only releases. Nothing is drawn.
  void (*setCurrentPicture)(PixelImage* picture) = nullptr;
  // Shows the current picture from its top-left corner: scroll offsets 0, picture mode,
  // drawn at (0, 0) over what is there, scroll bars set to its size.
  void (*showCurrentPictureFromTop)() = nullptr;
  // Picture mode, and the current picture redrawn at the current scroll offsets.
  void (*redrawCurrentPicture)() = nullptr;
  // Recomputes the size label from the panel's controls and the current picture.
  void (*updateSizeLabel)() = nullptr;
  // A modal yes/no question with the question icon, owned by the main window.
  bool (*askYesNo)(const char* caption, const char* text) = nullptr;
};

// Installs the hooks for the whole program (copied).
void setFeedbackHooks(const FeedbackHooks& hooks);

// Calls into the installed hooks; each does nothing when its hook is null.
void showStatus(const char* text);
void feedbackClearPreview();
void feedbackRedrawGrid();
void feedbackResetGridTopRow();
void feedbackResetScrollPositions();
void feedbackSetCurrentPicture(PixelImage* picture);
void feedbackShowCurrentPictureFromTop();
void feedbackRedrawCurrentPicture();
void feedbackUpdateSizeLabel();
bool feedbackAskYesNo(const char* caption, const char* text);
