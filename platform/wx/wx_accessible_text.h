// Texts that a window draws itself, made readable to assistive technology (screen
// readers, and the desktop tests that read the window the same way).
#pragma once

#include <wx/window.h>

// The window is announced as a label that reads `text`.
void setAccessibleText(wxWindow* window, const wxString& text);
