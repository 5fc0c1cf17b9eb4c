// The control panel's dialog procedure: initialisation, the job lock and the handlers of
// its controls by id.
#pragma once

#include "platform/platform.h"

// Defaults, marks, scroll bars, the colour-depth check and the picture filter. False when
// the display's depth cannot be used (the stop message has been shown).
bool initialisePanel();

// Every event the platform delivers for the panel.
void panelEvent(const PanelEvent& event);

// The database and start-button controls, as the program wires them (shell/engine_wiring.h).
// A null entry does nothing.
struct PanelCommands {
  void (*databaseNameChanged)() = nullptr;  // 1003 text changed
  void (*chooseDatabase)() = nullptr;       // 1004
  void (*addPictureFile)() = nullptr;       // 1005
  void (*addDirectory)() = nullptr;         // 1006
  void (*removeFile)() = nullptr;           // 1007
  void (*startGeneration)() = nullptr;      // 1018
};
