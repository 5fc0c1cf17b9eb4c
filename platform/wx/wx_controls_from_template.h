// The control panel built from its dialog template.
#pragma once

#include <vector>

#include <wx/wx.h>

struct DialogTemplate;

// Builds the panel of `panel` inside `frame`, every item at its place and the font fitted
// to the texts; the state then holds the panel, its item windows in template order and
// every item with an id as a control. Null when a control cannot be created.
wxPanel* buildPanelFromTemplate(wxFrame* frame, const DialogTemplate& panel);

// Template items whose text does not fit their control with the chosen font.
std::vector<int> clippedPanelItems();
