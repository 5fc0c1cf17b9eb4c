// What the user does to the preview's scroll bars, and the wheel, as scroll requests.
#pragma once

#include <wx/wx.h>

// Tells the program of every move the user asks of scroll bar `id`: line, page and end
// moves as requests (the bar then shows the program's position), a thumb held and moved as
// dragging until it is let go at a position.
void bindScrollBarInput(wxScrollBar* bar, int id);

// A wheel turn as a line request to scroll bar `id`: turned away from the user or to the
// left is up.
void sendWheelAsLines(const wxMouseEvent& event, int id);
