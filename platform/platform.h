// The windowing operations the desktop program needs, in its own words. The shell is
// written once against these; platform/wx/ puts them on screen, platform/headless/ keeps
// them as records for tests. Exactly one implementation is linked into a program.
//
// Everything here runs on the one user-interface thread.
#pragma once

#include <cstdint>

struct DialogTemplate;

// ---------------------------------------------------------------------------------------
// The program's entry: sets the platform up and runs program() inside it, returning what
// program() returns; 1 when the platform cannot start (no display).
int platformRunProgram(int argc, char** argv, int (*program)());

// ---------------------------------------------------------------------------------------
// Events the platform delivers to the control panel.

enum class PanelEventKind {
  Clicked,      // a push button, check box or radio button was pressed (marks already changed)
  TextChanged,  // an edit field's text changed, typed or set by the program, before it is shown
  Scroll,       // a scroll bar asks to move
  MousePress,   // a mouse button went down anywhere over the panel
};

enum class ScrollRequest {
  LineUp,         // also line left
  LineDown,       // also line right
  PageUp,         // also page left
  PageDown,       // also page right
  ThumbPosition,  // the thumb was released at `position`
  ThumbTrack,     // the thumb is being dragged
  Top,            // also the left end
  Bottom,         // also the right end
  EndScroll,
};

enum class MouseButton { Left, Right, Middle };

struct PanelEvent {
  PanelEventKind kind = PanelEventKind::Clicked;
  int id = 0;  // the control (Clicked, TextChanged, Scroll)
  ScrollRequest request = ScrollRequest::EndScroll;
  int position = 0;  // ThumbPosition: the bar's reported position
  MouseButton button = MouseButton::Left;
  int x = 0, y = 0;  // MousePress: cursor relative to the preview control's outer corner
};

// A scroll bar's move, as both platforms report it.
inline PanelEvent scrollEvent(int id, ScrollRequest request, int position) {
  PanelEvent event;
  event.kind = PanelEventKind::Scroll;
  event.id = id;
  event.request = request;
  event.position = position;
  return event;
}

// The program's receivers. panelEvent runs for every panel event; closeRequested when the
// user asks to close the main window.
struct PlatformHandlers {
  void (*panelEvent)(const PanelEvent& event) = nullptr;
  void (*closeRequested)() = nullptr;
};
void platformSetHandlers(const PlatformHandlers& handlers);

// ---------------------------------------------------------------------------------------
// Windows.

// Creates the main window titled `title` with icon 1, and inside it the control panel from
// `panel` with the preview control showing bitmap 102; the window is fitted around the
// panel and centred, but not shown. False when it cannot be created.
bool platformCreateMainWindow(const char* title, const DialogTemplate& panel);
void platformShowMainWindow();
// Removes the control panel (the main window stays until the program ends).
void platformDestroyPanel();
bool platformMainWindowActive();
void platformActivateMainWindow();

// ---------------------------------------------------------------------------------------
// Controls by id.

// Copies at most size - 1 characters of the control's text, always terminated.
void platformGetText(int id, char* buffer, int size);
// Sets the text, shown as it is (no character marks a keyboard mnemonic); for an edit
// field this notifies TextChanged before it returns.
void platformSetText(int id, const char* text);
bool platformIsChecked(int id);
// Sets a check mark; checking a radio button clears the others of its group. No event.
void platformSetChecked(int id, bool checked);
void platformEnable(int id, bool enabled);
// Outer size of a control in pixels, its border included.
void platformControlSize(int id, int& width, int& height);

// Scroll bar `id`: range min to max, page size. Shown disabled when the range fits in one
// page (max - min + 1 <= page). The position is kept within min to max - page + 1.
void platformSetScrollRange(int id, int min, int max, int page);
void platformSetScrollPosition(int id, int position);

// ---------------------------------------------------------------------------------------
// The preview surface: 512 x 512 pixels, kept between transfers.

constexpr int kSurfaceSide = 512;

// Copies the whole surface into `pixels`, 512 rows of 512 pixels from the top, each pixel
// 16 bits (blue 0-4, green 5-9, red 10-14) or 32 bits (blue 0-7, green 8-15, red 16-23).
void platformReadSurface(void* pixels, int bitsPerPixel);
// Replaces the whole surface from `pixels` in the same layout and shows it at once.
void platformWriteSurface(const void* pixels, int bitsPerPixel);

// Bits per pixel of the display, as a bitmap made for it reports them.
int platformDisplayBitsPerPixel();

// ---------------------------------------------------------------------------------------
// Dialogs. Each is modal: no idle work runs while one is open. A request to close the main
// window while one is open puts it away unanswered (the chooser cancelled, the question
// answered no) and then reaches closeRequested at the loop's next turn.

struct FileChooserRequest {
  const char* filter = "";  // pairs of description and pattern, each zero-terminated,
                            // ended by an empty description; the first pair is selected
  const char* title = "";
  const char* initialName = "";  // full path or file name shown at first
};
struct FileChoice {
  char fullPath[512] = {};
  char fileName[512] = {};  // the chosen file's name without its directory
};
// The open-file chooser; the chosen path's folder must exist, the file need not. False
// when the user cancels. Neither result is longer than 511 characters.
bool platformChooseFile(const FileChooserRequest& request, FileChoice& choice);

// A modal message box with a stop icon and an OK button, owned by the main window.
void platformStopMessage(const char* title, const char* text);
// A modal yes/no question with a question icon, owned by the main window.
bool platformAskYesNo(const char* title, const char* text);

// ---------------------------------------------------------------------------------------
// The message queue and time.

// True when a message is waiting; nothing is removed.
bool platformMessageWaiting();
// Takes the next message (waiting for one) and handles it. False when it is the quit
// message: exitCode then holds the code it was posted with.
bool platformHandleNextMessage(int& exitCode);
// Posts the quit message; the loop sees it after the messages already waiting.
void platformPostQuit(int exitCode);

// Milliseconds since some fixed moment; wraps around.
std::uint32_t platformTickCount();
void platformSleep(int milliseconds);
