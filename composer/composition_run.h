// A generation run: a target picture rebuilt from a database's MiniPics, one MiniPic per
// step, pass by pass. The run owns everything it makes (the mosaic, the quarter-size target,
// the per-cell tables); whoever shows the mosaic borrows it.
//
//   CompositionRun run;
//   RunInputs in;  // database, target path and name, result name, settings, generator, pool
//   if (run.start(in) == StartResult::Started)
//     while (run.active()) run.step();
//   // run.ending() says how it ended; run.mosaic() stays until releasePictures().
//
// A streamed run (RunInputs::streamed) never holds the mosaic whole: each pass makes its
// rows of the pictures and tables when it begins and writes its rows of the mosaic to the
// result file when it ends (composer/pass_bands.h). It gives the same bytes as a run in
// memory; it has no mosaic to show.
//
// What the run shows goes through the engine events (common/engine_events.h): its status
// texts, the mosaic as a new picture once made and its rows after every step that paints,
// the question at the end when nothing could be tried, and its progress after every step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/aligned_buffer.h"
#include "common/generator.h"
#include "composer/composition_settings.h"
#include "composer/placement_limits.h"
#include "composer/run_tuning.h"
#include "database/minipic.h"
#include "imagefile/owned_picture.h"
#include "imagefile/picture_save.h"

class WorkerPool;
struct BestPlacement;

// How MiniPics are given to cells.
enum class PlacementMode {
  Rule,  // step by step, by the acceptance rule (the desktop program's way)
  Best,  // the lowest sum of the cells' scores, worked out once every MiniPic is scored
};

// Control over repeats and a record of every cell, for the batch tool and the engine API.
// The default is what the desktop program does: no limit, the rule, no record, so that a run
// keeps every byte of the mosaic it always made.
struct PlacementOptions {
  // No MiniPic fills more than this many cells at any time; 0 for no limit. Under Best, 0
  // means the fewest uses that give every cell a MiniPic: cells / MiniPics, rounded up.
  std::int32_t maxUses = 0;
  // No two cells within this many cells of each other, across and down (a square around
  // each cell), hold the same MiniPic; 0 for no limit. Only with the rule.
  std::int32_t minDistance = 0;
  PlacementMode mode = PlacementMode::Rule;
  bool recordCells = false;  // keep the per-cell record (for a manifest, credits or a report)

  // Whether the run keeps the per-cell record: asked for, or needed by a limit or by Best.
  bool keepsRecord() const { return recordCells || maxUses > 0 || minDistance > 0 || mode == PlacementMode::Best; }
};

// What one cell holds, in the per-cell record.
struct CellPlacement {
  std::int32_t miniPic = -1;  // the MiniPic's place in the database list, from 0; -1: none
  std::int32_t score = 0;     // its score (the cell's best score); 0 when none
  std::uint8_t mode = 0;      // the AdjustmentMode it was painted with
  std::uint8_t mirrored = 0;  // 1 when painted mirrored
};

// What a run is started with. Everything is borrowed for the run's length; the database
// must not change while the run is active.
struct RunInputs {
  const MiniPicDatabase* database = nullptr;  // the MiniPics, offered head first
  const char* targetPath = "";                // the picture rebuilt
  const char* targetName = "";                // its file name, shown while it loads and used by the question
  const char* resultName = "";                // the file the finished mosaic is saved as
  CompositionSettings settings;
  PlacementOptions placement;      // repeat limits, the best assignment, the per-cell record
  Generator* generator = nullptr;  // the acceptance rule's draws; required
  WorkerPool* pool = nullptr;      // the threads that score; null scores on the calling thread
  RunTuning tuning;                // how it is computed; the bytes are the same whatever it says
  // Hold one pass's rows at a time and write the result as the passes end, for a mosaic
  // too large to hold. The same bytes; nothing is shown. Off: the mosaic is held whole.
  bool streamed = false;
};

// How a start went.
enum class StartResult {
  Ignored,           // no target named, no database, no generator, bad settings or placement
                     // options, or a run is active
  TargetUnreadable,  // the status line keeps "Loading: ..."
  TooBig,            // "Too Big!": the mosaic would exceed the picture caps or memory
  TooSmall,          // "Too Small!": the grid would have no cells
  EmptyDatabase,     // the scaled target was made and shown; no run
  Started,           // the run is active
  // A streamed run could not begin its result file: the type has no writer or cannot hold
  // a picture of this size, or the file cannot be made. The status says "Could not save
  // result: ...".
  ResultUnwritable,
};

// How the last run ended, for a front end that needs more than the status line.
struct RunEnding {
  bool finished = false;         // the run completed
  bool nothingTried = false;     // no adjustment mode was ever evaluated
  bool saveAttempted = false;    // a result (or, on request, the scaled target) was saved
  bool placementFailed = false;  // the best placement could not be worked out (no memory); nothing saved
  SaveResult save = SaveResult::Failed;
  // A streamed run stopped before its end: a pass's rows could not be written or made (the
  // status says which). Nothing is left under the result name.
  bool stopped = false;
};

// What one step did.
struct StepResult {
  const MiniPic* miniPic = nullptr;  // the MiniPic of the step; null when no run was active
  bool offered = false;              // it had the run's orientation and was tried on the pass
  std::int64_t placements = 0;       // candidates it painted
  std::int32_t firstRow = 0;         // the mosaic's pixel rows it painted
  std::int32_t rowCount = 0;
  bool ended = false;  // the run completed with this step (see ending())
};

// The pass plan: a pass covers at most about 32768 Small, 8192 Normal or 2048 Large cells,
// or one row of cells when a row alone is larger. Needs cellsAcross > 0.
struct PassPlan {
  std::int32_t rowsPerPass;
  std::int32_t passCount;
};
PassPlan planPasses(int sizeIndex, std::int32_t cellsAcross, std::int32_t cellsDown);

struct CompositionRun {
  CompositionRun();
  ~CompositionRun();
  CompositionRun(const CompositionRun&) = delete;
  CompositionRun& operator=(const CompositionRun&) = delete;

  // Loads the target, makes the run's pictures and tables, shows the scaled target as the
  // mosaic's first state and makes the database's first MiniPic current. The mosaic of an
  // earlier run is released once the new one is shown (or at once, when the start gets
  // that far and the database is empty, the scaled target taking its place).
  StartResult start(const RunInputs& inputs);

  // Offers the current MiniPic to every cell of the current pass, then moves on to the next
  // MiniPic, the next pass, or completion: the result saved under the result name (or, when
  // nothing could be tried and the question is answered yes, the scaled target under
  // "QLTR_" and the target name), the tables released. Does nothing when no run is active.
  StepResult step();

  // A run is active exactly while it has a current MiniPic.
  bool active() const { return currentMiniPic != nullptr; }

  // The mosaic: the scaled target from the start on, painted step by step (the paintings of
  // the last step, which the pool's threads may still be making, are waited for); it stays
  // after the run has ended until releasePictures or the next start. Null before, and for a
  // streamed run, which never holds it whole.
  const PixelImage* mosaic() const;

  // The name the result was (or will be) saved under.
  const char* resultName() const { return resultFile; }
  const RunEnding& ending() const { return runEnding; }

  // Releases the mosaic and every table. Refused (nothing released) while the run is active.
  void releasePictures();

  // ---- The pictures and tables by absolute cell row, through the rows the run holds: ----
  // every row in memory, the rows of the pass under way when streamed. Cell row cy starts
  // at row heldCellRow(cy) x tileHeight of heldMosaic() and heldCellRow(cy) x tileHeight / 4
  // of heldQuickTarget(); only rows the run holds may be asked for.
  std::int32_t heldCellRow(std::int32_t cy) const { return cy - heldFirstCellRow; }
  const float* cellAverage(std::int32_t cy, std::int32_t cx) const { return cellAverages.get() + heldCell(cy, cx) * 3; }
  std::int32_t& bestScore(std::int32_t cy, std::int32_t cx) { return bestScores[heldCell(cy, cx)]; }
  const PixelImage* heldQuickTarget() const { return quickTarget.get(); }
  PixelImage* heldMosaic() { return outputPicture.get(); }

  // ---- What the run is made of, for its own steps, tests and benchmarks (read only). ----
  CompositionSettings settings;  // fixed for the whole run
  const MiniPicDatabase* database = nullptr;
  Generator* generator = nullptr;
  WorkerPool* pool = nullptr;
  char targetPath[512] = {};
  char targetName[512] = {};
  char resultFile[512] = {};   // the result name; the question's answer may change it
  std::int32_t tileWidth = 0;  // output pixels of one cell
  std::int32_t tileHeight = 0;
  int tileLevel = 0;   // MiniPic level painted into a cell
  int quickLevel = 0;  // MiniPic level scored against a cell
  std::int32_t cellsAcross = 0;
  std::int32_t cellsDown = 0;
  // The four below hold the cell rows from heldFirstCellRow on (use the accessors above).
  OwnedPicture outputPicture;               // the mosaic being built
  OwnedPicture quickTarget;                 // the target at a quarter of the output size
  AlignedArray<float> cellAverages;         // per cell, row-major: mean red, green, blue
  AlignedArray<std::int32_t> bestScores;    // per cell, row-major: score of its MiniPic
  std::int32_t heldFirstCellRow = 0;        // 0 in memory; the pass's first cell row when streamed
  bool streamed = false;                    // RunInputs::streamed
  OwnedPicture streamTarget;                // a streamed run's loaded target, which each pass resamples
  std::unique_ptr<PictureSave> resultSave;  // a streamed run's result, written pass by pass
  // The pass's cells of quickTarget laid out for scoring (fillCellTable), made by the first
  // step that needs it, large enough for any pass, refilled when the pass changes.
  AlignedArray<std::uint32_t> cellTable;
  std::int32_t cellTablePass = -1;  // the pass cellTable holds; -1 for none
  std::int32_t rowsPerPass = 0;     // cell rows a pass covers
  std::int32_t passCount = 0;
  std::int32_t passIndex = 0;  // the pass under way, from 0
  // Adjustment-mode evaluations so far; only tested against 0 at the end. 64 bits so that
  // a very long run cannot wrap it round to 0.
  std::int64_t attemptCount = 0;
  std::int64_t placements = 0;              // candidates painted so far
  const MiniPic* currentMiniPic = nullptr;  // the MiniPic the next step offers; none when idle
  std::int64_t miniPicInPass = 0;           // its place in the list, from 0
  RunEnding runEnding;
  RunTuning tuning;
  RunMeasures measures;
  // ---- Placement control; none of it is made for a run with the default options. ----
  PlacementOptions placement;
  // Per cell, row-major: what it holds. Made when placement.keepsRecord(); it stays after the
  // run with the mosaic, for the manifest, the credits and the report.
  AlignedArray<CellPlacement> cellRecord;
  // The database's MiniPics by their place in the list, when the record is kept.
  AlignedArray<const MiniPic*> miniPicsInOrder;
  std::int32_t miniPicCount = 0;        // entries of miniPicsInOrder
  PlacementLimits limits;               // what --max-uses and --min-distance keep, under the rule
  std::unique_ptr<BestPlacement> best;  // the best assignment's work, under Best
  // What the last run under Best took, for benchmarks and tests.
  struct BestFigures {
    int solves = 0;               // assignments solved
    int pricingSweeps = 0;        // sweeps that scored MiniPics again for the proof
    std::size_t listedPairs = 0;  // pairs on the cells' lists at the end
  } bestFigures;

  // The pass's offers scored ahead on the pool while the step places one (threaded_placing.h).
  // Last, so that its threads have stopped before anything they read goes.
  ScoreAheadHandle scoreAhead;

  // Releases quickTarget, cellAverages, bestScores, cellTable and the placement's work
  // tables (the per-cell record stays).
  void releaseTables();
  // Releases what only a streamed run holds: the pass's rows of the mosaic, the loaded
  // target and the unfinished result (its temporary file is removed).
  void releaseStream();

 private:
  std::size_t heldCell(std::int32_t cy, std::int32_t cx) const {
    return static_cast<std::size_t>(heldCellRow(cy)) * static_cast<std::size_t>(cellsAcross) +
           static_cast<std::size_t>(cx);
  }
};
