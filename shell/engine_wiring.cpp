/*
 * Fills the job and command tables held in the desktop record with plain function pointers. The
 * two lambdas look the record up on every call, but resetDesktop replaces the tables with empty
 * ones, so this must run after it.
 */
#include "shell/engine_wiring.h"

#include "shell/database_controls.h"
#include "shell/desktop_state.h"
#include "shell/start_button.h"

void installEngineControls() {
  DesktopState& state = desktop();
  JobSteps& steps = state.jobs;
  steps.scanActive = [] { return desktop().scan.active(); };
  steps.scanStep = scanOneEntry;
  steps.composing = [] { return desktop().run.active(); };
  steps.compositionStep = generationStep;

  PanelCommands& commands = state.commands;
  commands.databaseNameChanged = databaseNameEdited;
  commands.chooseDatabase = chooseDatabaseFile;
  commands.addPictureFile = addOnePictureFile;
  commands.addDirectory = addPictureDirectory;
  commands.removeFile = removeSelectedMiniPic;
  commands.startGeneration = startGeneration;
}
