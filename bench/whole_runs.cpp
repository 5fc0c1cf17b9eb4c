// Whole generation runs on fixed generated inputs: 1000 portrait MiniPics made from
// structured pictures and a 640 x 480 target at the initial settings, with Small, Normal
// and Large tiles and both comparators. Prints for each run its wall and processor time,
// candidate evaluations (cells x MiniPics x modes) per second, the peak memory so far, a
// hash of the saved mosaic (so runs of different builds or paths can be checked for equal
// results), the processor cycles a cell and MiniPic pair took (processor time of every
// thread at the processor's nominal clock, over the pairs), and the share of each phase:
// the start, the steps (and in them scoring, placing and waiting), the completion.
//
// bench_run [--threads N] [--speed-up [--pairs N]] [--look-ahead N] [--no-early-rejection]
//           [--vectors plain|avx2|avx512] [--database NAME] [case ...]
// cases: small-accurate small-fast normal-accurate normal-fast large-accurate large-fast
// (all when none is named). --speed-up runs each case on one thread and then on the pool's
// threads, 5 times (--pairs), and prints how many times faster the pool's threads were: the
// median over the pairs. QUILTORA_SCALAR=1 gives the plain one-thread
// path. --database composes from a database file (such as make_library makes) instead of
// the generated MiniPics.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "bench/bench_measures.h"
#include "common/aligned_buffer.h"
#include "common/generator.h"
#include "common/thread_settings.h"
#include "common/vector_path.h"
#include "common/worker_pool.h"
#include "composer/composition_run.h"
#include "database/database_file.h"
#include "database/minipic_import.h"
#include "imagefile/pixel_image.h"
#include "resample/resample.h"

namespace {

constexpr int kMiniPicCount = 1000;

struct BenchCase {
  const char* name;
  int sizeIndex;
  bool fast;
};

const BenchCase kCases[] = {
    {"small-accurate", 0, false}, {"small-fast", 0, true},      {"normal-accurate", 1, false},
    {"normal-fast", 1, true},     {"large-accurate", 2, false}, {"large-fast", 2, true},
};

// Portrait MiniPics, each level resampled from its own structured picture as an import does.
bool buildDatabase(MiniPicDatabase* database) {
  for (int i = 0; i < kMiniPicCount; ++i) {
    MiniPic* miniPic = structuredMiniPic(i, false, "photo%04d.jpg");
    if (miniPic == nullptr) return false;
    linkAtHead(*database, miniPic);
  }
  return true;
}

RunTuning tuning;  // from the command line

// The processor's nominal clock in hertz, as the kernel reports it; 0 when unknown.
double nominalHertz() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("cpu MHz", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return std::atof(line.c_str() + colon + 1) * 1e6;
    }
  return 0;
}

double secondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Runs the case on the pool; returns its wall time, or a negative number when it did not start.
// Prints what it measured, or with brief only its wall time.
double runCase(const BenchCase& c, const std::string& folder, const MiniPicDatabase& database,
               const std::string& targetPath, WorkerPool& pool, bool brief = false) {
  CompositionSettings settings = initialCompositionSettings();
  settings.sizeIndex = c.sizeIndex;
  settings.comparator = c.fast ? compareFast : compareAccurate;
  const std::string result = folder + "/" + c.name + ".bmp";
  Generator generator;
  generator.seed(1);
  RunInputs in = runInputs(database, targetPath, result, settings, generator, pool);
  in.tuning = tuning;

  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  CompositionRun run;
  if (run.start(in) != StartResult::Started) {
    std::printf("%-16s could not start\n", c.name);
    return -1;
  }
  const auto started = std::chrono::steady_clock::now();
  auto lastStep = started;
  while (run.active()) {
    lastStep = std::chrono::steady_clock::now();
    run.step();
  }
  const auto ended = std::chrono::steady_clock::now();
  const double wall = secondsBetween(wallStart, ended);
  const double cpu = cpuSeconds() - cpuStart;
  const double evaluations = static_cast<double>(run.attemptCount);
  const RunMeasures& m = run.measures;
  if (brief) {
    std::printf("  %2d threads %.3f s", pool.threads(), wall);
    return wall;
  }
  char grid[32];
  std::snprintf(grid, sizeof grid, "%dx%d cells", run.cellsAcross, run.cellsDown);
  std::printf(
      "%-16s %-15s %2d threads  wall %7.3f s  cpu %7.3f s  %7.1f M evaluations/s  peak %5ld MiB  hash %016llx\n",
      c.name, grid, pool.threads(), wall, cpu, evaluations / wall / 1e6, peakKilobytes() / 1024,
      static_cast<unsigned long long>(fileHash(result)));
  const double hertz = nominalHertz();
  const double pairs = static_cast<double>(m.pairs > 0 ? m.pairs : 1);
  std::printf(
      "  %.0f cycles a pair (%.0f MHz, %lld pairs); early rejection ran the rule on %.2f%% of %lld candidates\n",
      cpu * hertz / pairs, hertz / 1e6, static_cast<long long>(m.pairs),
      100.0 * static_cast<double>(m.examined) / static_cast<double>(m.candidates > 0 ? m.candidates : 1),
      static_cast<long long>(m.candidates));
  const double start = secondsBetween(wallStart, started), steps = secondsBetween(started, lastStep);
  const double completion = secondsBetween(lastStep, ended);
  std::printf(
      "  phases of the wall time: start %.1f%%, steps %.1f%%, last step with completion %.1f%%;"
      " of the processor time: scoring %.1f%%, placing %.1f%% (placing thread waited %.3f s)\n",
      100 * start / wall, 100 * steps / wall, 100 * completion / wall, 100 * m.scoringSeconds / cpu,
      100 * m.placingSeconds / cpu, m.waitingSeconds);
  std::fflush(stdout);
  return wall;
}

// The speed-up of the pool's threads over one thread, as the median over `pairs` runs of
// each, one right after the other: the machine's single-core speed changes from minute to
// minute, so only runs side by side compare. The first pair prints everything it measured.
void measureSpeedUp(const BenchCase& c, const std::string& folder, const MiniPicDatabase& database,
                    const std::string& targetPath, WorkerPool& pool, WorkerPool& one, int pairs) {
  std::vector<double> times;
  for (int k = 0; k < pairs; ++k) {
    const bool brief = k > 0;
    if (brief) std::printf("  pair %d:", k + 1);
    const double alone = runCase(c, folder, database, targetPath, one, brief);
    const double all = runCase(c, folder, database, targetPath, pool, brief);
    if (alone <= 0 || all <= 0) return;
    times.push_back(alone / all);
    if (brief) std::printf(": %.1f times\n", alone / all);
  }
  std::sort(times.begin(), times.end());
  std::printf("  speed-up on %d threads: %.1f times the one-thread run beside it (median of %d pairs, %.1f to %.1f)\n",
              pool.threads(), times[times.size() / 2], pairs, times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const BenchCase*> chosen;
  int threads = 0;
  bool speedUp = false;
  int pairs = 5;             // with --speed-up
  std::string databaseName;  // a database file instead of the generated MiniPics
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--look-ahead") == 0 && i + 1 < argc) {
      tuning.lookAhead = std::atoi(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--no-early-rejection") == 0) {
      tuning.earlyRejection = false;
      continue;
    }
    if (std::strcmp(argv[i], "--database") == 0 && i + 1 < argc) {
      databaseName = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--speed-up") == 0) {
      speedUp = true;
      continue;
    }
    if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
      pairs = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    if (std::strcmp(argv[i], "--vectors") == 0 && i + 1 < argc) {
      const std::string name = argv[++i];
      tuning.vectors = name == "plain" ? VectorPath::Plain : name == "avx2" ? VectorPath::Avx2 : VectorPath::Avx512;
      continue;
    }
    bool known = false;
    for (const BenchCase& c : kCases)
      if (std::strcmp(argv[i], c.name) == 0) {
        chosen.push_back(&c);
        known = true;
      }
    if (!known) {
      std::fprintf(stderr,
                   "usage: bench_run [--threads N] [--speed-up [--pairs N]] [--look-ahead N] [--no-early-rejection]"
                   " [--vectors plain|avx2|avx512] [--database NAME] [case ...]\n");
      return 2;
    }
  }
  if (chosen.empty())
    for (const BenchCase& c : kCases) chosen.push_back(&c);

  setAllocationHooks(alignedAllocate, alignedRelease);
  const std::string folder = makeRunFolder("bench");
  if (folder.empty()) return 1;
  const std::string targetPath = targetIn(folder);

  MiniPicDatabase database(databaseName.c_str());
  if (databaseName.empty() ? !buildDatabase(&database) : !loadDatabase(database).fileRead) return 1;

  WorkerPool pool(threadsFor(threads));
  WorkerPool one(1);
  std::printf(
      "%d MiniPics, 640 x 480 target, initial settings, %d composer threads%s, %s kernels, look-ahead %d,"
      " early rejection %s, load average %s\n",
      database.count, pool.threads(), std::getenv("QUILTORA_SCALAR") ? " (QUILTORA_SCALAR set)" : "",
      vectorPathName(supportedVectorPath(tuning.vectors)), tuning.lookAhead < 0 ? kDefaultLookAhead : tuning.lookAhead,
      tuning.earlyRejection ? "on" : "off", loadAverage().c_str());
  for (const BenchCase* c : chosen) {
    if (speedUp) measureSpeedUp(*c, folder, database, targetPath, pool, one, pairs);
    else runCase(*c, folder, database, targetPath, pool);
  }

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
