// One idle-time step of a generation run: one MiniPic offered to every cell of the pass.
//
// The step scores first and decides after. A candidate's score depends only on the MiniPic,
// the cell and the mode: every scoring starts from the pristine quick-info, and the target's
// quick-info and the averages never change during a run. Only the acceptance depends on
// what came before (the cell's best score, which an earlier mode of the same cell may have
// just set, and the generator's sequence). So scoreCells may be split across cells freely,
// while acceptance and painting run in cell order and mode order, as one loop would.
//
// Scoring is what takes the time, so it runs in chunks of cells on the worker pool (each
// with its own working quick-info on its stack) while the calling thread places the chunks
// already scored, and with the two comparators each cell's target pixels are laid out and
// classified once per pass (cell_scoring.h). QUILTORA_SCALAR=1 keeps the plain one-thread
// loop that calls the comparator itself, which the tests compare with.
//
// Sections: step buffers; scoring; placing; scoring and placing on several threads;
// completion; the step.
#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "common/aligned_buffer.h"
#include "common/checked_size.h"
#include "common/feedback.h"
#include "common/generator.h"
#include "common/panel_texts.h"
#include "common/worker_pool.h"
#include "common/worker_threads.h"
#include "composer/acceptance_rule.h"
#include "composer/cell_scoring.h"
#include "composer/composition_run.h"
#include "composer/composition_threads.h"
#include "composer/run_status.h"
#include "composer/tile_adjustments.h"
#include "database/open_database.h"

namespace {

// [SECTION] step buffers

std::size_t roundUp32(std::size_t n) { return (n + 31) & ~std::size_t{31}; }

// The copies of one MiniPic and the scores of one pass, in one aligned block per step. The
// working quick-info is each scoring band's own, on its stack.
struct StepBuffers {
  void* block = nullptr;
  std::uint8_t* pristineTile = nullptr;
  std::uint8_t* pristineQuick = nullptr;
  std::uint8_t* workingTile = nullptr;
  std::int32_t* scores = nullptr;   // per cell of the pass, per mode
  std::uint8_t* mirrored = nullptr; // likewise: 1 when the mirrored candidate scored lower
};

bool makeStepBuffers(std::size_t tileBytes, std::size_t quickBytes, std::size_t passCells,
                     StepBuffers* buffers) {
  std::size_t candidates, scoreBytes, total = 0;
  if (!checkedMultiply(passCells, kAdjustmentModeCount, &candidates) ||
      !checkedMultiply(candidates, sizeof(std::int32_t), &scoreBytes))
    return false;
  const std::size_t parts[] = {roundUp32(tileBytes), roundUp32(tileBytes), roundUp32(quickBytes),
                               roundUp32(scoreBytes), candidates};
  for (std::size_t part : parts)
    if (!checkedAdd(total, part, &total)) return false;
  auto* base = static_cast<std::uint8_t*>(alignedAllocate(total));
  if (base == nullptr) return false;
  buffers->block = base;
  buffers->pristineTile = base;
  buffers->workingTile = buffers->pristineTile + parts[0];
  buffers->pristineQuick = buffers->workingTile + parts[1];
  buffers->scores = reinterpret_cast<std::int32_t*>(buffers->pristineQuick + parts[2]);
  buffers->mirrored = buffers->pristineQuick + parts[2] + parts[3];
  return true;
}

// [SECTION] scoring

// What scoring one MiniPic against the cells of a pass reads; nothing here is written.
struct Offer {
  const CompositionRun* run;
  const std::uint8_t* pristineQuick;
  float tileAverage[3];      // mean red, green, blue of the pristine quick-info
  int quickWidth;            // tileWidth / 4
  int quickHeight;
  std::size_t quickPixels;
  std::int32_t firstRow;     // first cell row of the pass
  const HueInfo* quickHueInfo;  // toHueInfo of each pristine quick-info pixel (none for grey)
};

// Reverses the order of the pixels within each row.
void mirrorRows(std::uint8_t* pixels, int width, int height) {
  for (int row = 0; row < height; ++row) {
    std::uint8_t* left = pixels + static_cast<std::size_t>(row) * width * 4;
    std::uint8_t* right = left + static_cast<std::size_t>(width - 1) * 4;
    for (; left < right; left += 4, right -= 4) {
      std::uint8_t t[4];
      std::memcpy(t, left, 4);
      std::memcpy(left, right, 4);
      std::memcpy(right, t, 4);
    }
  }
}

// Scores the cells [first, end) of the pass (counted row-major from the pass's first cell)
// in every mode into scores and mirrored. workingQuick is this caller's own copy.
void scoreCells(const Offer& offer, std::size_t first, std::size_t end, std::uint8_t* workingQuick,
                std::int32_t* scores, std::uint8_t* mirrored) {
  const CompositionRun& run = *offer.run;
  const CompositionSettings& settings = run.settings;
  const std::size_t quickBytes = offer.quickPixels * 4;
  bool quickDirty = true;
  for (std::size_t j = first; j < end; ++j) {
    const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
    const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
    const float* cellAverage =
        run.cellAverages + (static_cast<std::size_t>(cy) * run.cellsAcross + cx) * 3;
    const int qx = cx * offer.quickWidth, qy = cy * offer.quickHeight;
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      std::int32_t& score = scores[j * kAdjustmentModeCount + m];
      std::uint8_t& flipped = mirrored[j * kAdjustmentModeCount + m];
      score = NO_SCORE;
      flipped = 0;
      if (!settings.modeEnabled[m]) continue;
      const auto mode = static_cast<AdjustmentMode>(m);
      AdjustmentParams params;
      if (!prepareAdjustment(mode, offer.tileAverage, cellAverage, settings, &params)) continue;
      if (quickDirty) std::memcpy(workingQuick, offer.pristineQuick, quickBytes);
      quickDirty = true;
      applyAdjustment(mode, params, workingQuick, offer.quickPixels);
      score = settings.comparator(workingQuick, run.quickTarget, qx, qy, offer.quickWidth,
                                  offer.quickHeight);
      if (settings.mirror) {
        mirrorRows(workingQuick, offer.quickWidth, offer.quickHeight);
        const std::int32_t again = settings.comparator(workingQuick, run.quickTarget, qx, qy,
                                                       offer.quickWidth, offer.quickHeight);
        // An equal score keeps the unmirrored candidate.
        if (again < score) {
          score = again;
          flipped = 1;
        }
      }
    }
  }
}

// scoreCells for the two comparators: each cell's target pixels come from the pass's cell
// table, classified and reversed once per pass, and every candidate is scored plain and
// mirrored at once. The scores and the mirrored marks are those scoreCells gives.
void scoreCellsFromTable(const Offer& offer, ComparatorKind kind, std::size_t first,
                         std::size_t end, std::uint8_t* workingQuick, std::int32_t* scores,
                         std::uint8_t* mirrored) {
  const CompositionRun& run = *offer.run;
  const CompositionSettings& settings = run.settings;
  const CellScorer scorer = cellScorer();
  const std::size_t quickBytes = offer.quickPixels * 4;
  for (std::size_t j = first; j < end; ++j) {
    const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
    const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
    const float* cellAverage =
        run.cellAverages + (static_cast<std::size_t>(cy) * run.cellsAcross + cx) * 3;
    const CellTarget plain = cellTarget(run.cellTable, j, offer.quickWidth, offer.quickHeight, false);
    const CellTarget reversed = cellTarget(run.cellTable, j, offer.quickWidth, offer.quickHeight, true);
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      std::int32_t& score = scores[j * kAdjustmentModeCount + m];
      std::uint8_t& flipped = mirrored[j * kAdjustmentModeCount + m];
      score = NO_SCORE;
      flipped = 0;
      if (!settings.modeEnabled[m]) continue;
      const auto mode = static_cast<AdjustmentMode>(m);
      AdjustmentParams params;
      if (!prepareAdjustment(mode, offer.tileAverage, cellAverage, settings, &params)) continue;
      std::memcpy(workingQuick, offer.pristineQuick, quickBytes);
      if (mode == HueShift) {
        shiftKnownPixelHues(workingQuick, offer.quickHueInfo, offer.quickPixels, params.cellInfo,
                            params.hueChange);
      } else {
        applyAdjustment(mode, params, workingQuick, offer.quickPixels);
      }
      std::int32_t again = 0;
      scorer(kind, workingQuick, plain, settings.mirror ? &reversed : nullptr, &score, &again);
      // An equal score keeps the unmirrored candidate.
      if (settings.mirror && again < score) {
        score = again;
        flipped = 1;
      }
    }
  }
}

// The pass's cell table, made on the run's first need and filled on the pass's first step.
// False when there is no memory for it.
bool preparePassTable(CompositionRun& run, const Offer& offer, std::size_t passCells) {
  if (run.cellTable == nullptr) {
    const std::int32_t rows = run.rowsPerPass < run.cellsDown ? run.rowsPerPass : run.cellsDown;
    std::size_t words, bytes;
    if (!cellTableWords(static_cast<std::size_t>(rows) * static_cast<std::size_t>(run.cellsAcross),
                        offer.quickWidth, offer.quickHeight, &words) ||
        !checkedMultiply(words, sizeof(std::uint32_t), &bytes))
      return false;
    run.cellTable = static_cast<std::uint32_t*>(alignedAllocate(bytes));
    if (run.cellTable == nullptr) return false;
    run.cellTablePass = -1;
  }
  if (run.cellTablePass != run.passIndex) {
    const auto rows = static_cast<std::int32_t>(passCells / static_cast<std::size_t>(run.cellsAcross));
    fillCellTable(run.quickTarget, offer.firstRow, rows, run.cellsAcross, offer.quickWidth,
                  offer.quickHeight, run.cellTable);
    run.cellTablePass = run.passIndex;
  }
  return true;
}

// Scores cells of the pass: by the cell table, or by the plain loop under the scalar switch,
// with a comparator of another kind, or without memory for the table.
struct PassScorer {
  const Offer* offer;
  bool tabled;
  ComparatorKind kind;
  std::int32_t* scores;
  std::uint8_t* mirrored;

  void operator()(std::size_t first, std::size_t end) const {
    alignas(32) std::uint8_t workingQuick[kMaxQuickPixels * 4];
    if (tabled) scoreCellsFromTable(*offer, kind, first, end, workingQuick, scores, mirrored);
    else scoreCells(*offer, first, end, workingQuick, scores, mirrored);
  }
};

PassScorer passScorer(CompositionRun& run, const Offer& offer, std::size_t passCells,
                      std::int32_t* scores, std::uint8_t* mirrored) {
  const TileComparator comparator = run.settings.comparator;
  // Tiles are at most Large (startComposition refuses other sizes): 16 x 12 quick pixels.
  assert(offer.quickPixels <= kMaxQuickPixels && "quick-info larger than a Large tile's");
  const bool tabled = !scalarPathForced() &&
                      (comparator == compareFast || comparator == compareAccurate) &&
                      preparePassTable(run, offer, passCells);
  return PassScorer{&offer, tabled,
                    comparator == compareFast ? ComparatorKind::Fast : ComparatorKind::Accurate,
                    scores, mirrored};
}

// [SECTION] placing

// Copies a tile into the picture with its top-left corner at (x, y); mirrored, pixel i of a
// row lands in column x + width - 1 - i.
void paintTile(PixelImage* picture, const std::uint8_t* tile, int width, int height, int x, int y,
               bool mirrored) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (int row = 0; row < height; ++row) {
    std::uint8_t* to =
        picture->pixels + (static_cast<std::size_t>(y + row) * picture->width + x) * 4;
    const std::uint8_t* from = tile + static_cast<std::size_t>(row) * rowBytes;
    if (!mirrored) {
      std::memcpy(to, from, rowBytes);
    } else {
      for (int i = 0; i < width; ++i)
        std::memcpy(to + static_cast<std::size_t>(width - 1 - i) * 4, from + static_cast<std::size_t>(i) * 4, 4);
    }
  }
}

// Runs the acceptance rule over the scored cells [first, end) of the pass in cell order and
// mode order, painting every accepted candidate at full size.
void placeCells(CompositionRun& run, const Offer& offer, std::size_t first, std::size_t end,
                const StepBuffers& buffers) {
  const CompositionSettings& settings = run.settings;
  const std::size_t tilePixels = static_cast<std::size_t>(run.tileWidth) * run.tileHeight;
  Generator& generator = programGenerator();
  bool tileDirty = true;
  for (std::size_t j = first; j < end; ++j) {
    const std::int32_t cy = offer.firstRow + static_cast<std::int32_t>(j / run.cellsAcross);
    const std::int32_t cx = static_cast<std::int32_t>(j % run.cellsAcross);
    const std::size_t cell = static_cast<std::size_t>(cy) * run.cellsAcross + cx;
    for (int m = 0; m < kAdjustmentModeCount; ++m) {
      if (!settings.modeEnabled[m]) continue;
      const std::int32_t score = buffers.scores[j * kAdjustmentModeCount + m];
      // A mode that does not apply has no parameters to paint with. The rule rejects it
      // without a draw for any repeat percentage the panel lets through; one far below 0
      // (typed while a job ran) would let it in.
      if (score == NO_SCORE) continue;
      if (!acceptCandidate(score, run.bestScores[cell], settings, generator)) continue;
      const auto mode = static_cast<AdjustmentMode>(m);
      AdjustmentParams params;
      prepareAdjustment(mode, offer.tileAverage, run.cellAverages + cell * 3, settings, &params);
      if (tileDirty) std::memcpy(buffers.workingTile, buffers.pristineTile, tilePixels * 4);
      applyAdjustment(mode, params, buffers.workingTile, tilePixels);
      paintTile(run.outputPicture, buffers.workingTile, run.tileWidth, run.tileHeight,
                cx * run.tileWidth, cy * run.tileHeight,
                buffers.mirrored[j * kAdjustmentModeCount + m] != 0);
      run.bestScores[cell] = score;
      tileDirty = true;
      ++run.placements;
    }
  }
}

// [SECTION] scoring and placing on several threads

// The pass is cut into chunks of cells, dealt round-robin to bands 1 to n - 1, which score
// their chunks in order, while band 0 (the calling thread) places chunk after chunk in cell
// order as each is scored, so that the one-thread placing overlaps the scoring. A chunk
// that nobody has begun when band 0 reaches it, band 0 scores itself: the first chunks
// while the pool wakes up, and every chunk of a band whose thread could not be started
// (the pool then runs that band after band 0). Who scores a chunk does not change its
// scores; the draws and the painting stay in cell order on the calling thread.
constexpr int kChunksPerBand = 4;
constexpr std::size_t kMaxChunks = 256 * kChunksPerBand;  // enough for 256 threads

void scoreAndPlacePass(CompositionRun& run, const Offer& offer, std::size_t passCells,
                       const StepBuffers& buffers, const PassScorer& score, int threads) {
  const std::size_t share = std::min(static_cast<std::size_t>(threads) * kChunksPerBand, kMaxChunks);
  const std::size_t chunkCells = (passCells + share - 1) / share;
  const std::size_t chunks = (passCells + chunkCells - 1) / chunkCells;  // at most share
  enum : std::uint8_t { Free, Begun, Scored };
  std::array<std::atomic<std::uint8_t>, kMaxChunks> state;
  for (std::size_t c = 0; c < chunks; ++c) state[c].store(Free, std::memory_order_relaxed);
  auto claim = [&](std::size_t c) {
    std::uint8_t expected = Free;
    return state[c].compare_exchange_strong(expected, Begun, std::memory_order_acq_rel);
  };
  auto scoreChunk = [&](std::size_t c) {
    score(c * chunkCells, std::min(passCells, (c + 1) * chunkCells));
    state[c].store(Scored, std::memory_order_release);  // publishes the chunk's scores
  };
  runOnWorkerPool(static_cast<std::size_t>(threads), threads, [&](int band, std::size_t, std::size_t) {
    if (band != 0) {
      for (std::size_t c = static_cast<std::size_t>(band - 1); c < chunks; c += static_cast<std::size_t>(threads - 1))
        if (claim(c)) scoreChunk(c);
      return;
    }
    for (std::size_t c = 0; c < chunks; ++c) {
      if (claim(c)) scoreChunk(c);
      else
        while (state[c].load(std::memory_order_acquire) != Scored) std::this_thread::yield();
      placeCells(run, offer, c * chunkCells, std::min(passCells, (c + 1) * chunkCells), buffers);
    }
  });
}

// Steps 3 to 9 for a MiniPic of the run's orientation.
void offerMiniPic(CompositionRun& run, const MiniPic& miniPic) {
  const CompositionSettings& settings = run.settings;
  Offer offer;
  offer.run = &run;
  offer.quickWidth = run.tileWidth / 4;
  offer.quickHeight = run.tileHeight / 4;
  offer.quickPixels = static_cast<std::size_t>(offer.quickWidth) * offer.quickHeight;
  offer.firstRow = run.passIndex * run.rowsPerPass;
  std::int32_t endRow = offer.firstRow + run.rowsPerPass;
  if (endRow > run.cellsDown) endRow = run.cellsDown;
  const std::size_t passCells =
      static_cast<std::size_t>(endRow - offer.firstRow) * static_cast<std::size_t>(run.cellsAcross);
  const std::size_t tileBytes = static_cast<std::size_t>(run.tileWidth) * run.tileHeight * 4;

  StepBuffers buffers;
  if (!makeStepBuffers(tileBytes, offer.quickPixels * 4, passCells, &buffers)) {
    showRunStatus("Not enough memory to try %s", miniPic.name);
    return;
  }
  std::memcpy(buffers.pristineTile, levelPixels(miniPic, run.tileLevel), tileBytes);
  std::memcpy(buffers.pristineQuick, levelPixels(miniPic, run.quickLevel), offer.quickPixels * 4);
  offer.pristineQuick = buffers.pristineQuick;
  HueInfo quickHueInfo[kMaxQuickPixels];
  for (std::size_t i = 0; i < offer.quickPixels && i < kMaxQuickPixels; ++i) {
    const std::uint8_t* pixel = buffers.pristineQuick + i * 4;
    if (pixel[0] != pixel[1] || pixel[1] != pixel[2])
      quickHueInfo[i] = toHueInfo(static_cast<float>(pixel[2]), static_cast<float>(pixel[1]),
                                  static_cast<float>(pixel[0]));
  }
  offer.quickHueInfo = quickHueInfo;

  const float q = static_cast<float>(16.0 / (run.tileWidth * run.tileHeight));
  double red = 0, green = 0, blue = 0;
  const std::uint8_t* p = buffers.pristineQuick;
  for (std::size_t i = 0; i < offer.quickPixels; ++i, p += 4) {
    red += p[2] * static_cast<double>(q);
    green += p[1] * static_cast<double>(q);
    blue += p[0] * static_cast<double>(q);
  }
  offer.tileAverage[0] = static_cast<float>(red);
  offer.tileAverage[1] = static_cast<float>(green);
  offer.tileAverage[2] = static_cast<float>(blue);

  int enabledModes = 0;
  for (bool enabled : settings.modeEnabled) enabledModes += enabled ? 1 : 0;
  run.attemptCount += static_cast<std::int64_t>(passCells) * enabledModes;

  const PassScorer score = passScorer(run, offer, passCells, buffers.scores, buffers.mirrored);
  const int threads = compositionThreads();
  if (threads > 1 && passCells > 1) {
    scoreAndPlacePass(run, offer, passCells, buffers, score, threads);
  } else {
    score(0, passCells);
    placeCells(run, offer, 0, passCells, buffers);
  }
  alignedRelease(buffers.block);
  feedbackRedrawCurrentPicture();
}

// [SECTION] completion

void saveResult(CompositionRun& run, const char* doneText) {
  const char* name = panelTexts().resultName;
  run.ending.saveAttempted = true;
  SaveOptions options;
  options.quality = run.settings.resultQuality;
  run.ending.save = savePicture(run.outputPicture, name, options);
  if (run.ending.save == SaveResult::Written) showRunStatus("%s", doneText);
  else showRunStatus("Could not save result: %s", name);
}

void completeRun(CompositionRun& run) {
  PanelTexts& texts = panelTexts();
  run.ending.finished = true;
  if (run.attemptCount != 0) {
    showRunStatus("Saving result: %s", texts.resultName);
    saveResult(run, "Finished! New version saved...");
  } else {
    run.ending.nothingTried = true;
    showRunStatus("Finished! No aspect-ratio correct pictures found!");
    if (feedbackAskYesNo("No aspect-ratio correct pictures found!",
                         "Save out scaled version of original?")) {
      // Kept to the result name's 511 characters.
      const std::string name = std::string("QLTR_") + texts.targetName;
      copyText(texts.resultName, sizeof texts.resultName, name.c_str());
      saveResult(run, "Finished! Scaled version saved...");
    }
  }
  releaseRunTables(run);
  run.currentMiniPic = nullptr;

  // The target again; handing it to the preview releases the mosaic.
  PixelImage* target = loadPicture(texts.targetPath);
  feedbackSetCurrentPicture(target);
  run.outputPicture = nullptr;
  feedbackClearPreview();
  if (target != nullptr) feedbackShowCurrentPictureFromTop();
  feedbackUpdateSizeLabel();
}

}  // namespace

// [SECTION] the step

void compositionStep() {
  CompositionRun& run = compositionRun();
  MiniPic* miniPic = run.currentMiniPic;
  if (miniPic == nullptr) return;

  if (run.passCount != 1)
    showRunStatus("Processing: %s - Pass %i / %i", miniPic->name, run.passIndex + 1, run.passCount);
  else
    showRunStatus("Processing: %s", miniPic->name);

  if ((miniPic->landscape != 0) == (run.settings.orientation != 0)) offerMiniPic(run, *miniPic);

  run.currentMiniPic = miniPic->next;
  if (run.currentMiniPic != nullptr) return;
  ++run.passIndex;
  if (run.passIndex == run.passCount) {
    completeRun(run);
    return;
  }
  MiniPicDatabase* database = openDatabase();
  run.currentMiniPic = database ? database->head : nullptr;
}
