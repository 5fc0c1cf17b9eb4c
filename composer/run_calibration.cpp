// The calibration of a run: a streamed run of the same inputs started on a scratch result,
// stepped through the first MiniPics of its first pass, and dropped.
#include "composer/run_calibration.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composer/pass_bands.h"
#include "imagefile/codecs.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The passes timed, and the time their offers may take in all: passes of a few hundred
// MiniPics are offered whole, in a few seconds, short beside any run worth planning.
constexpr int kPassesTimed = 4;
constexpr double kOfferBudgetSeconds = 4.0;

// The later offers of a pass: seconds = scoring + placement x cells painted, and the mean
// cells they painted.
struct OfferFit {
  double firstSeconds = 0;
  double scoringSeconds = 0;
  double placementSeconds = 0;
  double meanPlacements = 0;
};

// A name in the temporary folder ending as the result's does, so the same writer is chosen.
std::string scratchName(const char* resultName) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
  const std::string result = resultName;
  const std::size_t slash = result.rfind('/');
  return std::string(folder) + "/quiltora-calibration-" +
         (slash == std::string::npos ? result : result.substr(slash + 1));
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

// Fits the later offers' seconds to their placements, and keeps their mean placements.
// With too few offers, or a fit that makes no sense, the mean time is all scoring.
void fitOffers(const double* seconds, const double* placements, int n, OfferFit* fit) {
  if (n == 0) {
    fit->scoringSeconds = fit->firstSeconds;
    return;
  }
  double meanT = 0, meanP = 0;
  for (int i = 0; i < n; ++i) {
    meanT += seconds[i] / n;
    meanP += placements[i] / n;
  }
  double covariance = 0, variance = 0;
  for (int i = 0; i < n; ++i) {
    covariance += (placements[i] - meanP) * (seconds[i] - meanT);
    variance += (placements[i] - meanP) * (placements[i] - meanP);
  }
  const double slope = variance > 0 ? covariance / variance : 0;
  fit->meanPlacements = meanP;
  if (n >= 3 && slope > 0 && meanT - slope * meanP > 0) {
    fit->placementSeconds = slope;
    fit->scoringSeconds = meanT - slope * meanP;
  } else {
    fit->scoringSeconds = meanT;
  }
}

}  // namespace

std::int64_t miniPicsOfType(const MiniPicDatabase& database, int orientation) {
  std::int64_t count = 0;
  for (const MiniPic* m = database.head; m != nullptr; m = m->next)
    if ((m->landscape != 0) == (orientation != 0)) ++count;
  return count;
}

namespace {

// Offers the held pass its MiniPics as the run offers them, all but the last (whose step
// would end the pass) when the time allows: then the pass's rows are as good as finished
// and their writing is timed as the run's will be. Otherwise the later offers are worked
// out from those made: the first paints every cell it can, the later ones mostly score and
// paint the less the more came before (about as 1 / sqrt(k) for the k-th on photographs),
// each taken as a time to score and a time per cell painted, fitted. The seconds the
// pass's offers take in all.
double timeOffers(CompositionRun& run, std::int64_t offered, double budget) {
  OfferFit fit;
  std::vector<double> times, painted;
  double offering = 0;
  std::int64_t offers = 0;
  while (run.active() && run.currentMiniPic->next != nullptr && offering < budget) {
    const Clock::time_point start = Clock::now();
    const StepResult step = run.step();
    const double seconds = secondsSince(start);
    offering += seconds;
    if (!step.offered) continue;
    if (offers++ == 0) {
      fit.firstSeconds = seconds;
    } else {
      times.push_back(seconds);
      painted.push_back(static_cast<double>(step.placements));
    }
  }
  if (offers == 0) return offering;
  // Every MiniPic but the last was offered: the last costs as the others did on average.
  if (run.active() && run.currentMiniPic->next == nullptr)
    return offering * static_cast<double>(offered) / static_cast<double>(offers);
  fitOffers(times.data(), painted.data(), static_cast<int>(times.size()), &fit);
  double timedWeight = 0, allWeight = 0;
  for (std::size_t k = 2; k < 2 + times.size(); ++k) timedWeight += 1 / std::sqrt(static_cast<double>(k));
  for (std::int64_t k = 2; k <= offered; ++k) allWeight += 1 / std::sqrt(static_cast<double>(k));
  const double laterPlacements =
      timedWeight > 0 ? fit.meanPlacements * static_cast<double>(times.size()) * allWeight / timedWeight : 0;
  return fit.firstSeconds + static_cast<double>(offered - 1) * fit.scoringSeconds +
         laterPlacements * fit.placementSeconds;
}

}  // namespace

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
  // A streamed trial cannot run the best placement: its passes are timed under the rule, as
  // its sweeps score them (the solves are not timed).
  if (trial.placement.mode == PlacementMode::Best) trial.placement = PlacementOptions{};
  const std::int64_t offered = miniPicsOfType(*inputs.database, inputs.settings.orientation);

  CompositionRun run;
  const Clock::time_point loading = Clock::now();
  {
    const OwnedPicture target(loadPicture(inputs.targetPath));
    if (target == nullptr) return false;
  }
  timing->loadSeconds = secondsSince(loading);
  const StartResult started = run.start(trial);
  if (started == StartResult::EmptyDatabase) return true;
  if (started != StartResult::Started) return false;

  // The picture differs from top to bottom, and so do the time a pass takes and the bytes
  // its rows make: a few passes spread over the grid are timed, each in the middle of its
  // share of the grid.
  const int samples = grid.passCount < kPassesTimed ? grid.passCount : kPassesTimed;
  // Written as the run writes them: on its pool's threads where the writer uses them.
  SaveOptions options;
  options.quality = inputs.settings.resultQuality;
  options.pool = run.pool;
  double rows = 0, making = 0, offering = 0, writing = 0, bytes = 0;
  for (int i = 0; i < samples; ++i) {
    run.passIndex = static_cast<std::int32_t>((2 * static_cast<std::int64_t>(i) + 1) * grid.passCount / (2 * samples));
    run.miniPicInPass = 0;
    run.currentMiniPic = run.database->head;
    const Clock::time_point start = Clock::now();
    if (!holdPassRows(run)) return false;
    making += secondsSince(start);
    const PassRows pass = passRows(run, run.passIndex);
    rows += pass.end - pass.first;
    offering += timeOffers(run, offered, kOfferBudgetSeconds / samples);
    // The pass's last paintings are done and its threads stopped before its rows are
    // written or released.
    run.scoreAhead.reset();
    double seconds = 0;
    std::uint64_t written = 0;
    if (!timeWrite(*run.heldMosaic(), scratch.c_str(), options, &seconds, &written)) return false;
    writing += seconds;
    bytes += static_cast<double>(written);
  }
  timing->passesTimed = samples;
  timing->rowsTimed = static_cast<std::int32_t>(rows);
  timing->makingSecondsPerRow = making / rows;
  timing->offeringSecondsPerRow = offering / rows;
  timing->writingSecondsPerRow = writing / rows;
  timing->writtenBytesPerRow = bytes / rows;
  return true;
}

double estimateRunSeconds(const RunTiming& timing, const RunGrid& grid) {
  return timing.loadSeconds +
         grid.cellsDown * (timing.makingSecondsPerRow + timing.offeringSecondsPerRow + timing.writingSecondsPerRow);
}
