// Everything the desktop program keeps between two events, in one record. Created when the
// program starts and released when it ends; only the user-interface thread touches it.
#pragma once

#include <cstddef>
#include <memory>

#include "common/generator.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "composer/composition_run.h"
#include "database/directory_scan.h"
#include "database/minipic.h"
#include "shell/control_panel.h"
#include "shell/grid_view.h"
#include "shell/job_loop.h"
#include "shell/panel_texts.h"
#include "shell/preview.h"

struct ChooserPaths {
  char database[512] = {};  // the database chooser's last choice, for its own next use
  // Shared by both picture choosers and the directory scan: the path last chosen or formed.
  char picture[512] = {};
};

struct DesktopState {
  // First, so that it goes last: whatever runs on its threads has ended before.
  WorkerPool pool{availableThreads()};  // the threads a run, an import and a large resample use
  // The open database; null until a name is first given (not the same as an open empty one).
  std::unique_ptr<MiniPicDatabase> database;
  DirectoryScan scan;         // the "+ Directory" import, an entry an idle turn at most
  CompositionRun run;         // the generation run; the preview borrows its mosaic
  Generator generator;        // seeded with the tick count when the program starts
  PanelTexts panel;           // the texts the panel keeps outside its controls
  PreviewState preview;       // what the preview shows and how it is scrolled
  GridState grid;             // the database grid's top row and selection
  ChooserPaths choosers;      // where the choosers open
  char statusText[512] = {};  // the buffer every shell status message is formatted in
  PanelCommands commands;     // what the panel's database and start controls do
  JobSteps jobs;              // the loop's two jobs
};

// The program's state.
DesktopState& desktop();

// Replaces the state with a new one (every picture and the database released): at start,
// and between tests.
void resetDesktop();
