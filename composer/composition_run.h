// The one generation run: its settings, grid, pictures, tables and pass plan, program-wide
// like the open database. startComposition fills it; compositionStep advances it.
#pragma once

#include <cstdint>

#include "composer/composition_settings.h"
#include "database/minipic.h"
#include "imagefile/pixel_image.h"

// How the last run ended, for a front end that needs more than the status line.
struct RunEnding {
  bool finished = false;      // a run completed since the last start
  bool nothingTried = false;  // no adjustment mode was ever evaluated
  bool saveAttempted = false; // a result (or, on request, the scaled target) was saved
  SaveResult save = SaveResult::Failed;
};

struct CompositionRun {
  CompositionSettings settings;     // fixed for the whole run
  std::int32_t tileWidth = 0;       // output pixels of one cell
  std::int32_t tileHeight = 0;
  int tileLevel = 0;                // MiniPic level painted into a cell
  int quickLevel = 0;               // MiniPic level scored against a cell
  std::int32_t cellsAcross = 0;
  std::int32_t cellsDown = 0;
  // The mosaic being built. Handed to the preview as its current picture, which owns it.
  PixelImage* outputPicture = nullptr;
  PixelImage* quickTarget = nullptr;  // the target at a quarter of the output size; owned
  float* cellAverages = nullptr;      // per cell, row-major: mean red, green, blue; owned
  std::int32_t* bestScores = nullptr; // per cell, row-major: score of its MiniPic; owned
  // The pass's cells of quickTarget laid out for scoring (fillCellTable), made by the
  // first step that needs it, large enough for any pass, refilled when the pass changes;
  // owned.
  std::uint32_t* cellTable = nullptr;
  std::int32_t cellTablePass = -1;    // the pass cellTable holds; -1 for none
  std::int32_t rowsPerPass = 0;       // cell rows a pass covers
  std::int32_t passCount = 0;
  std::int32_t passIndex = 0;         // the pass under way, from 0
  // Adjustment-mode evaluations so far; only tested against 0 at the end. 64 bits so that
  // a very long run cannot wrap it round to 0.
  std::int64_t attemptCount = 0;
  std::int64_t placements = 0;        // candidates painted so far, for progress displays
  MiniPic* currentMiniPic = nullptr;  // the MiniPic the next step places; none when idle
  RunEnding ending;
};

CompositionRun& compositionRun();

// A run is active exactly while it has a current MiniPic; the job loop then calls
// compositionStep on every idle turn and the panel refuses every command but scrolling.
bool compositionActive();
MiniPic* currentMiniPic();

// Releases quickTarget, cellAverages, bestScores and cellTable (not outputPicture, which the preview
// owns) and clears the pointers.
void releaseRunTables(CompositionRun& run);

// The pass plan: a pass covers at most about 32768 Small, 8192 Normal or 2048 Large cells,
// or one row of cells when a row alone is larger. Needs cellsAcross > 0.
struct PassPlan {
  std::int32_t rowsPerPass;
  std::int32_t passCount;
};
PassPlan planPasses(int sizeIndex, std::int32_t cellsAcross, std::int32_t cellsDown);

// How a start went.
enum class StartResult {
  Ignored,          // no target chosen, no database open, or a run is already active
  TargetUnreadable, // the status line keeps "Loading: ..."
  TooBig,           // "Too Big!": the mosaic would exceed the picture caps or memory
  TooSmall,         // "Too Small!": the grid would have no cells
  EmptyDatabase,    // the scaled target is shown; no run
  Started,          // a run is active
};

// The start button: loads the target named by the panel texts, makes the run's pictures and
// tables, shows the scaled target and makes the database's first MiniPic current.
StartResult startComposition(const CompositionSettings& settings);

// One idle-time step of the run: offers the current MiniPic to every cell of the current
// pass, then moves on to the next MiniPic, the next pass, or completion. Does nothing when
// no run is active.
void compositionStep();
