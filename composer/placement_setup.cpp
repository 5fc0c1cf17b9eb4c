// The start of a run's placement control: nothing for the default options; otherwise the
// per-cell record, every MiniPic by its place in the list, and the tables of the limits or
// of the best assignment.
#include "composer/placement_setup.h"

#include <cstdint>

#include "composer/best_placement.h"

bool placementOptionsValid(const PlacementOptions& options, bool streamed) {
  if (options.maxUses < 0 || options.minDistance < 0) return false;
  if (options.mode == PlacementMode::Best && (options.minDistance > 0 || streamed)) return false;
  return options.mode == PlacementMode::Rule || options.mode == PlacementMode::Best;
}

namespace {

void releasePlacement(CompositionRun& run) {
  run.cellRecord.reset();
  run.miniPicsInOrder.reset();
  run.miniPicCount = 0;
  run.limits = PlacementLimits{};
  run.best.reset();
}

bool makePlacement(CompositionRun& run) {
  const std::size_t cells = static_cast<std::size_t>(run.cellsAcross) * static_cast<std::size_t>(run.cellsDown);
  // Places are counted along the list itself, which is what the steps walk.
  std::size_t miniPics = 0;
  for (const MiniPic* m = run.database->head; m != nullptr; m = m->next) ++miniPics;
  if (miniPics > static_cast<std::size_t>(INT32_MAX)) return false;
  run.cellRecord = alignedArray<CellPlacement>(cells);
  run.miniPicsInOrder = alignedArray<const MiniPic*>(miniPics);
  if (run.cellRecord == nullptr || run.miniPicsInOrder == nullptr) return false;
  for (std::size_t i = 0; i < cells; ++i) run.cellRecord[i] = CellPlacement{};
  for (const MiniPic* m = run.database->head; m != nullptr; m = m->next) run.miniPicsInOrder[run.miniPicCount++] = m;

  if (!makePlacementLimits(run)) return false;
  if (run.placement.mode == PlacementMode::Best) return startBestPlacement(run);
  return true;
}

}  // namespace

bool startPlacement(CompositionRun& run) {
  releasePlacement(run);
  if (!run.placement.keepsRecord()) return true;
  if (makePlacement(run)) return true;
  releasePlacement(run);
  return false;
}
