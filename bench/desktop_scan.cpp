// The desktop program's "+ Directory" scan of a folder, driven through the headless platform
// as a user would drive the window: the database named, a file of the folder chosen, then
// the job loop turned until the scan ends, the platform's tick count following the clock.
// Prints the whole time, the longest step (a loop turn that ran a scan step), the longest
// but the last (which waits for a save in flight and saves the rest) and the last, the
// 99th-percentile step, the saves shown, and a hash of the database file. The headless
// platform does not sleep where a window's loop would: the sleeps the loop asked for are
// counted and printed with the time they would have added.
//
// desktop_scan FOLDER DATABASE_NAME
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_measures.h"
#include "common/aligned_buffer.h"
#include "common/directory_listing.h"
#include "imagefile/pixel_image.h"
#include "platform/headless/headless_platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"
#include "shell/engine_wiring.h"
#include "shell/job_loop.h"
#include "shell/main_window.h"
#include "shell/window_events.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Turns the loop until no message waits.
void deliverAll() {
  int exitCode = 0;
  while (headless::waitingMessages() > 0 && loopTurn(exitCode)) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: desktop_scan FOLDER DATABASE_NAME\n");
    return 2;
  }
  const std::string folder = argv[1], name = argv[2];
  std::vector<std::string> entries;
  if (!listDirectory(folder, entries) || entries.size() < 3) {
    std::fprintf(stderr, "desktop_scan: %s has no files\n", folder.c_str());
    return 1;
  }
  setAllocationHooks(alignedAllocate, alignedRelease);
  resetDesktop();
  headless::reset();
  installWindowEvents();
  installEngineControls();
  if (createMainWindow() != WindowStart::Shown) return 1;
  headless::postTyping(kDatabaseName, name);
  deliverAll();
  // Any file of the folder chooses it; entries[2] is its first after "." and "..".
  headless::answerChooser(folder + "/" + entries[2], entries[2]);
  headless::postClick(kAddDirectory);
  deliverAll();

  const Clock::time_point start = Clock::now();
  const int sleepsBefore = headless::sleepCount();
  std::vector<double> steps;
  int exitCode = 0;
  while (desktop().scan.active()) {
    headless::setTickCount(static_cast<std::uint32_t>(millisecondsBetween(start, Clock::now())));
    const Clock::time_point before = Clock::now();
    if (!loopTurn(exitCode)) break;
    steps.push_back(millisecondsBetween(before, Clock::now()));
  }
  const double total = millisecondsBetween(start, Clock::now());
  const int sleeps = headless::sleepCount() - sleepsBefore;
  std::vector<std::string> texts = headless::textsSet(kStatusLine);
  const long saves = std::count(texts.begin(), texts.end(), "Saving Database: " + name + ".qdb");
  // The last step waits for a save in flight and saves what came after it.
  const double lastStep = steps.empty() ? 0 : steps.back();
  const double longestBefore = steps.size() < 2 ? 0 : *std::max_element(steps.begin(), steps.end() - 1);
  std::sort(steps.begin(), steps.end());
  const double longest = steps.empty() ? 0 : steps.back();
  const double p99 = steps.empty() ? 0 : steps[steps.size() * 99 / 100];
  std::printf(
      "desktop scan of %zu entries: %.2f s, %zu steps, longest %.1f ms (%.1f ms but the last, "
      "the last %.1f ms), 99%% under %.1f ms, %ld saves shown, %d sleeps of the loop (%.1f s in a "
      "window), %d MiniPics, file %016llx\n",
      entries.size(), total / 1000, steps.size(), longest, longestBefore, lastStep, p99, saves, sleeps, sleeps * 0.010,
      desktop().database ? desktop().database->count : 0, static_cast<unsigned long long>(fileHash(name + ".qdb")));
  resetDesktop();
  return 0;
}
