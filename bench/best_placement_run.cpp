// Whole runs under --placement best: 14,400 Small portrait cells (a 640 x 480 target at the
// initial settings, 160 x 90 cells) with 2,000 and with 20,000 MiniPics made from structured
// pictures. Each case runs in a process of its own and prints its wall and CPU time, the
// time of the scoring sweeps and of the solving, the solves and the sweeps that scored
// MiniPics again for the proof, the pairs listed at the end, and the process's peak memory
// beside what the database alone takes, so that the placement's own share shows; and a hash
// of the saved mosaic. Then the same run by the acceptance rule, for its time: the rule
// scores every pair once, as the best placement's first sweep does.
//
// bench_placement [--threads N] [--phases] [MINIPICS ...]   (2000 20000 when none is given)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "bench/bench_measures.h"
#include "common/aligned_buffer.h"
#include "common/generator.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "composer/best_placement.h"
#include "composer/composition_run.h"
#include "database/minipic_import.h"
#include "imagefile/pixel_image.h"

namespace {

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// count portrait MiniPics, each level resampled from its own structured picture, made on
// the pool and linked in order.
bool buildDatabase(int count, WorkerPool& pool, MiniPicDatabase* database) {
  std::vector<MiniPic*> made(static_cast<std::size_t>(count), nullptr);
  pool.runRanges(made.size(), pool.threads(), [&](int, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) made[i] = structuredMiniPic(static_cast<int>(i), false, "photo%05d.jpg");
  });
  for (MiniPic* m : made)
    if (m == nullptr) return false;
  for (MiniPic* m : made) linkAtHead(*database, m);
  return true;
}

int runCase(int miniPics, int threads, bool phases, const std::string& folder, const std::string& targetPath) {
  WorkerPool pool(threadsFor(threads));
  MiniPicDatabase database;
  if (!buildDatabase(miniPics, pool, &database)) return 1;
  const long databaseKilobytes = peakKilobytes();

  const std::string result = folder + "/best-" + std::to_string(miniPics) + ".bmp";
  Generator generator;
  generator.seed(1);
  RunInputs in = runInputs(database, targetPath, result, initialCompositionSettings(), generator, pool);
  in.placement.mode = PlacementMode::Best;

  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto wallStart = now();
  const double cpuStart = cpuSeconds();
  CompositionRun run;
  if (run.start(in) != StartResult::Started) {
    std::printf("%6d MiniPics: could not start\n", miniPics);
    return 1;
  }
  double solving = 0;
  // The solving runs on this thread alone: its CPU time moves less with the machine's load
  // than the wall time does.
  double solvingCpu = 0;
  // With --phases: each sweep's and each solving step's time, as the run goes.
  double phase = 0;
  int phaseSolving = -1;
  auto endPhase = [&](int solvingNow) {
    if (phases && phaseSolving >= 0 && solvingNow != phaseSolving)
      std::printf("    %s %7.3f s%s\n", phaseSolving != 0 ? "solving" : "sweep  ", phase,
                  phaseSolving == 0 && run.best != nullptr
                      ? (" (pricing sweep " + std::to_string(run.best->pricingSweeps) + ")").c_str()
                      : "");
    if (solvingNow != phaseSolving) phase = 0;
    phaseSolving = solvingNow;
  };
  while (run.active()) {
    const bool solveStep = run.best != nullptr && run.best->solving;
    endPhase(solveStep ? 1 : 0);
    const auto stepStart = now();
    const double threadStart = threadCpuSeconds();
    run.step();
    const double took = std::chrono::duration<double>(now() - stepStart).count();
    phase += took;
    if (solveStep) {
      solving += took;
      solvingCpu += threadCpuSeconds() - threadStart;
    }
  }
  endPhase(2);
  const double wall = std::chrono::duration<double>(now() - wallStart).count();
  const double cpu = cpuSeconds() - cpuStart;
  std::printf(
      "%6d MiniPics, %dx%d cells: wall %7.2f s (scoring %6.2f s, solving %5.2f s, on its thread %5.2f s)  "
      "cpu %7.2f s  "
      "%d solves, %d pricing sweeps, %zu pairs listed (%.1f a cell)  peak %5ld MiB, database %4ld MiB  hash %016llx\n",
      miniPics, run.cellsAcross, run.cellsDown, wall, wall - solving, solving, solvingCpu, cpu, run.bestFigures.solves,
      run.bestFigures.pricingSweeps, run.bestFigures.listedPairs,
      static_cast<double>(run.bestFigures.listedPairs) / (static_cast<double>(run.cellsAcross) * run.cellsDown),
      peakKilobytes() / 1024, databaseKilobytes / 1024, static_cast<unsigned long long>(fileHash(result)));
  std::fflush(stdout);
  if (run.ending().save != SaveResult::Written) return 1;

  in.placement = PlacementOptions{};
  generator.seed(1);
  const auto ruleStart = now();
  CompositionRun rule;
  if (rule.start(in) != StartResult::Started) return 1;
  while (rule.active()) rule.step();
  std::printf("%6d MiniPics, the rule instead:       wall %7.2f s\n", miniPics,
              std::chrono::duration<double>(now() - ruleStart).count());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  int threads = 0;
  bool phases = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--phases") == 0) {
      phases = true;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::atoi(argv[i]) > 0) {
      counts.push_back(std::atoi(argv[i]));
    } else {
      std::fprintf(stderr, "usage: bench_placement [--threads N] [--phases] [MINIPICS ...]\n");
      return 2;
    }
  }
  if (counts.empty()) counts = {2000, 20000};

  setAllocationHooks(alignedAllocate, alignedRelease);
  const std::string folder = makeRunFolder("placement");
  if (folder.empty()) return 1;
  const std::string targetPath = targetIn(folder);

  std::printf("--placement best, 640 x 480 target, initial settings, %d composer threads, load average %s\n",
              threadsFor(threads), loadAverage().c_str());
  std::fflush(stdout);
  int failures = 0;
  for (int count : counts) {
    // A process of its own, so that each case's peak memory is its own.
    const pid_t child = fork();
    if (child == 0) _exit(runCase(count, threads, phases, folder, targetPath));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failures == 0 ? 0 : 1;
}
