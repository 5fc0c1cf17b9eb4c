// The calibration of a run: a streamed run of the same inputs started on a scratch result,
// stepped through the first MiniPics of its first pass, and dropped.
#include "composer/run_calibration.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "composer/pass_bands.h"
#include "imagefile/codecs.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// MiniPics offered at most, and the time the later offers may take in all: enough for a
// steady figure, short beside any run worth planning.
constexpr int kMostOffers = 9;
constexpr double kOfferBudgetSeconds = 2.0;

// A name in the temporary folder ending as the result's does, so the same writer is chosen.
std::string scratchName(const char* resultName) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
  const std::string result = resultName;
  const std::size_t slash = result.rfind('/');
  return std::string(folder) + "/quiltora-calibration-" + (slash == std::string::npos ? result : result.substr(slash + 1));
}

// Writes the rows of picture as a picture of its own to a scratch file; the seconds taken
// and the bytes written, or false.
bool timeWrite(const PixelImage& rows, const char* resultName, const SaveOptions& options, double* seconds,
               std::uint64_t* bytes) {
  const CodecRow* row = findCodec(resultName);
  if (row == nullptr || row->encoder == nullptr) return false;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return false;
  const Clock::time_point start = Clock::now();
  bool ok;
  {
    std::unique_ptr<PictureEncoder> encoder = row->encoder(file, options);
    ok = encoder != nullptr && encoder->begin(rows.width, rows.height) &&
         encoder->writeRows(rows.pixels, rows.height) && encoder->finish();
  }
  ok = std::fflush(file) == 0 && ok;
  *seconds = secondsSince(start);
  std::fseek(file, 0, SEEK_END);
  const long end = std::ftell(file);
  *bytes = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  std::fclose(file);
  return ok;
}

}  // namespace

std::int64_t miniPicsOfType(const MiniPicDatabase& database, int orientation) {
  std::int64_t count = 0;
  for (const MiniPic* m = database.head; m != nullptr; m = m->next)
    if ((m->landscape != 0) == (orientation != 0)) ++count;
  return count;
}

bool calibrateRun(const RunInputs& inputs, const RunGrid& grid, RunTiming* timing) {
  if (!grid.fits || grid.empty() || inputs.database == nullptr) return false;
  *timing = RunTiming{};
  const std::string scratch = scratchName(inputs.resultName);
  Generator generator;
  generator.seed(inputs.generator != nullptr ? inputs.generator->state : 1);
  RunInputs trial = inputs;
  trial.streamed = true;
  trial.resultName = scratch.c_str();
  trial.generator = &generator;

  CompositionRun run;
  const Clock::time_point loading = Clock::now();
  {
    const OwnedPicture target(loadPicture(inputs.targetPath));
    if (target == nullptr) return false;
  }
  timing->loadSeconds = secondsSince(loading);
  const StartResult started = run.start(trial);
  if (started != StartResult::Started && started != StartResult::EmptyDatabase) return false;
  timing->passRows = grid.rowsPerPass < grid.cellsDown ? grid.rowsPerPass : grid.cellsDown;

  // The pass's rows once more, timed on their own.
  if (run.streamTarget != nullptr) {
    const Clock::time_point making = Clock::now();
    HeldRows rows;
    if (!makeHeldRows(run, *run.streamTarget, 0, timing->passRows, &rows)) return false;
    timing->rowsSeconds = secondsSince(making);
  }

  // The first offer paints every cell it can; the later ones mostly score. The last MiniPic
  // of the pass is not offered, as its step would end the pass.
  double later = 0;
  int laterCount = 0;
  while (run.active() && run.currentMiniPic->next != nullptr && timing->offersTimed < kMostOffers &&
         later < kOfferBudgetSeconds) {
    const Clock::time_point offering = Clock::now();
    const StepResult step = run.step();
    const double seconds = secondsSince(offering);
    if (!step.offered) continue;
    if (timing->offersTimed++ == 0) {
      timing->firstOfferSeconds = seconds;
    } else {
      later += seconds;
      ++laterCount;
    }
  }
  timing->offerSeconds = laterCount > 0 ? later / laterCount : timing->firstOfferSeconds;

  SaveOptions options;
  options.quality = inputs.settings.resultQuality;
  if (run.heldMosaic() == nullptr) return false;
  return timeWrite(*run.heldMosaic(), scratch.c_str(), options, &timing->writeSeconds, &timing->writtenBytes);
}

double estimateRunSeconds(const RunTiming& timing, const RunGrid& grid, std::int64_t offered) {
  if (timing.passRows <= 0 || grid.cellsDown <= 0) return 0;
  // Every pass's share is its rows over the timed pass's; all passes together have
  // cellsDown rows.
  const double passes = static_cast<double>(grid.cellsDown) / timing.passRows;
  double perPass = timing.rowsSeconds + timing.writeSeconds;
  if (offered > 0) perPass += timing.firstOfferSeconds + static_cast<double>(offered - 1) * timing.offerSeconds;
  return timing.loadSeconds + passes * perPass;
}
