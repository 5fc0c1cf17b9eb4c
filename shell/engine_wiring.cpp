#include "shell/engine_wiring.h"

#include "composer/composition_run.h"
#include "database/directory_scan.h"
#include "shell/control_panel.h"
#include "shell/database_controls.h"
#include "shell/job_loop.h"
#include "shell/start_button.h"

void installEngineControls() {
  JobSteps steps;
  steps.scanActive = isScanActive;
  steps.scanStep = scanOneEntry;
  steps.composing = compositionActive;
  steps.compositionStep = compositionStep;
  setJobSteps(steps);

  PanelCommands commands;
  commands.databaseNameChanged = databaseNameEdited;
  commands.chooseDatabase = chooseDatabaseFile;
  commands.addPictureFile = addOnePictureFile;
  commands.addDirectory = addPictureDirectory;
  commands.removeFile = removeSelectedMiniPic;
  commands.startGeneration = startGeneration;
  setPanelCommands(commands);
}
