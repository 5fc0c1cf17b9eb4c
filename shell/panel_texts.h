// Texts the control panel keeps outside its controls. The panel sets them; a run is started
// with the target path, the target name and the result name, and its end may change the
// result name. Each holds at most 511 characters and its terminator.
#pragma once

struct PanelTexts {
  char targetPath[512] = {};  // full path of the chosen target; the chooser's initial name
  char targetName[512] = {};  // the chosen file's name without its directory
  char resultName[512] = {};  // the name the finished mosaic is saved under
};
