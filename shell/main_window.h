// The main window: created around the control panel, closed by ending the program.
#pragma once

enum class WindowStart {
  Shown,           // the window is on screen with its panel initialised
  NoWindow,        // it could not be created: the program ends with code 1
  DisplayRefused,  // the colour-depth check failed: the program ends with code 0
};

// Creates the window and its panel, initialises the panel and shows the window.
WindowStart createMainWindow();

// The close request: releases the current picture, removes the panel, posts quit with 0.
void closeMainWindow();
