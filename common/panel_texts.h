// Texts the control panel keeps outside its controls. The panel sets them; the composer
// reads the target path, the target name and the result name, and may set the result name.
// Each holds at most 511 characters and its terminator.
#pragma once

#include <cstddef>

struct PanelTexts {
  char targetPath[512] = {};    // full path of the chosen target; the chooser's initial name
  char targetName[512] = {};    // the chosen file's name without its directory
  char resultName[512] = {};    // the name the finished mosaic is saved under
};

PanelTexts& panelTexts();

// Copies text into a fixed text of `size` bytes, cut to size - 1 characters, terminated.
void copyText(char* destination, std::size_t size, const char* text);
