// What the wx platform's pieces share: the windows, the controls by id, the surface.
#pragma once

#include <wx/wx.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/platform.h"

struct DialogTemplate;

struct ScrollState {
  int min = 0, max = 100, page = 0, position = 0;
};

// A scroll bar's thumb in the user's hand.
struct ThumbHold {
  bool buttonHeld = false;  // a mouse button went down on the bar and is not yet up
  bool moved = false;       // the thumb followed the mouse since
};

struct WxControl {
  int id = 0;
  wxWindow* window = nullptr;
  int kind = 0;        // ControlKind
  ScrollState scroll;  // scroll bars: the state the program set, which the bar shows
  ThumbHold thumb;     // scroll bars: what the user is doing to the thumb
};

// The modal dialog on show, and a close request that came while it was.
struct ModalState {
  wxDialog* dialog = nullptr;  // the dialog on show, if any
  int answerOnClose = 0;       // its answer when the main window is closed meanwhile
  bool closePending = false;   // the main window was asked to close; the next turn ends
};

// The last mouse press told to the program.
struct LastPress {
  bool heard = false;
  long time = 0;  // the display's time of the press, in milliseconds
  MouseButton button = MouseButton::Left;
};

struct WxState {
  PlatformHandlers handlers;
  wxFrame* frame = nullptr;
  wxPanel* panel = nullptr;
  wxWindow* preview = nullptr;
  std::map<int, WxControl> controls;
  std::vector<std::uint32_t> surface;  // 0x00RRGGBB, 512 x 512
  bool quitPosted = false;
  int quitCode = 0;
  bool idleNeeded = true;
  ModalState modal;
  LastPress lastPress;
  const DialogTemplate* panelTemplate = nullptr;
  std::vector<wxWindow*> itemWindows;  // one per template item, in template order
};

WxState& wxState();
WxControl* controlById(int id);

// Tells the program about a panel event, if the panel is still there.
void deliverPanelEvent(const PanelEvent& event);

// Repaints the preview from the surface at once.
void refreshPreview();
// The preview window: shows the surface 1:1 inside a one-pixel border, sends wheel turns to
// the scroll bars as line requests.
wxWindow* createPreviewView(wxWindow* parent, const wxPoint& position);
