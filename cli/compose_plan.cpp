// Planning a compose run: the machine's room, the run's figures and limits, the decision
// between memory and streaming, the refusal, and the printed plan.
#include "cli/compose_plan.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "cli/run_limits.h"
#include "common/engine_events.h"
#include "common/worker_pool.h"
#include "composer/run_calibration.h"
#include "imagefile/owned_picture.h"

namespace {

// Bytes the kernel says it can give without swapping ("MemAvailable").
std::uint64_t availableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes;
  std::string unit;
  // Each row is a key, a number and usually a unit; getline drops the rest of the row so the next
  // read starts at a key. "MemAvailable: 2000 kB" gives 2,048,000 bytes.
  while (in >> key >> kilobytes) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  // Zero stands for "not known" here; roomFor lets a --memory limit take its place.
  return 0;
}

// The bytes this process holds in memory now.
std::uint64_t residentBytes() {
  std::ifstream in("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(in >> size >> resident)) return 0;
  // The second field of statm counts resident pages, not bytes: 1000 pages of 4096 bytes make
  // 4,096,000.
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The folder part of a path, in a form statvfs can take: "out/a.tif" gives "out", "/a.tif" gives
// "/", and a bare "a.tif" gives "." rather than an empty string.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Bytes free to this user in the folder; the most there is when it cannot be told.
std::uint64_t freeDisk(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return UINT64_MAX;
  // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize. The
  // cast comes first so that the product is taken in 64 bits.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Measures the machine once, before planCompose loads the target picture, so the baseline does not
// include that picture.
RunRoom roomFor(const ComposePlanOptions& plan, const char* resultName) {
  RunRoom room;
  room.memory = availableMemory();
  // The limit can only lower a known figure: with 8 GB available, 2G gives 2 GB and 16G leaves 8
  // GB. When the available memory is unknown (0), the limit is taken as it is.
  if (plan.memoryLimit != 0 && (room.memory == 0 || plan.memoryLimit < room.memory)) room.memory = plan.memoryLimit;
  room.disk = freeDisk(folderOf(resultName));
  room.baseline = residentBytes();
  return room;
}

// 1.2 GB, 152.3 MB, 900 kB: decimal units, as disks and the figures people quote use.
std::string bytesText(std::uint64_t bytes) {
  char text[64];
  const double b = static_cast<double>(bytes);
  if (b >= 1e12) std::snprintf(text, sizeof text, "%.2f TB", b / 1e12);
  else if (b >= 1e9) std::snprintf(text, sizeof text, "%.2f GB", b / 1e9);
  else if (b >= 1e6) std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
  else std::snprintf(text, sizeof text, "%.0f kB", b / 1e3);
  return text;
}

std::string durationText(double seconds) {
  char text[64];
  // The unit is chosen from the rounded seconds, so 59.7 becomes "1 min 00 s" and never "59.7 s".
  // From an hour on the seconds are dropped: 3725 gives "1 h 02 min". Below a minute the unrounded
  // value is printed, to one decimal.
  const long long s = std::llround(seconds);
  if (s >= 3600) std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
  else if (s >= 60) std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

const char* formatLimits(ResultType type) {
  switch (type) {
    case ResultType::Bmp:
      return "BMP holds at most 4 GB (uncompressed)";
    case ResultType::Jpeg:
      return "JPEG has at most 65500 pixels a side";
    case ResultType::Png:
      return "PNG has at most 2147483647 pixels a side (no size limit)";
    case ResultType::Tiff:
      return "TIFF up to 4 GB, BigTIFF beyond (chosen by itself)";
    default:
      return "none known";
  }
}

// Why the run cannot go, and what would.
std::string refusal(RunLimit limit, const RunFigures& f, const RunRoom& room, const RunInputs& inputs,
                    float fittingScale) {
  // snprintf cuts a text that is too long for the buffer, so a very long file name shortens the
  // message and cannot overrun it.
  char text[600];
  const long long width = f.grid.width(), height = f.grid.height();
  switch (limit) {
    case RunLimit::Side:
      std::snprintf(text, sizeof text, "Too Big! The mosaic of %s would have a side of more than 262144 pixels",
                    inputs.targetName);
      break;
    case RunLimit::BmpSize:
      std::snprintf(text, sizeof text, "%s: a BMP file holds at most 4 GB, and this %lld x %lld mosaic would take %s",
                    inputs.resultName, width, height, bytesText(f.fileBytes).c_str());
      break;
    case RunLimit::JpegSide:
      std::snprintf(text, sizeof text,
                    "%s: a JPEG picture has at most 65500 pixels a side, and this mosaic is %lld x %lld",
                    inputs.resultName, width, height);
      break;
    case RunLimit::Memory:
      std::snprintf(text, sizeof text, "the run needs %s of memory even streamed (%s in memory), and %s is available",
                    bytesText(f.streamedPeak).c_str(), bytesText(f.inMemoryPeak).c_str(),
                    bytesText(room.memory).c_str());
      break;
    case RunLimit::Disk:
      std::snprintf(text, sizeof text, "%s may take up to %s, and %s is free in %s", inputs.resultName,
                    bytesText(f.fileBytes).c_str(), bytesText(room.disk).c_str(), folderOf(inputs.resultName).c_str());
      break;
    // Returns before the advice about scales is added, as there is nothing to refuse.
    case RunLimit::None:
      return "";
  }
  // The reason is complete here; what follows appends the way out. A fittingScale of zero or less
  // means that no scale was found to fit.
  std::string message = text;
  char fits[128];
  if (fittingScale > 0)
    std::snprintf(fits, sizeof fits, "; --scale %.2f or less fits", static_cast<double>(fittingScale));
  else std::snprintf(fits, sizeof fits, "; no scale fits");
  message += fits;
  // These two limits belong to the file format and not to the machine, so another format gets past
  // them at the same scale. Memory and side limits get no such advice.
  if (limit == RunLimit::BmpSize || limit == RunLimit::JpegSide) message += ", and so would a .tif or .png result";
  if (limit == RunLimit::Disk && f.type != ResultType::Jpeg) message += " (a .jpg result is much smaller)";
  return message;
}

// Prints the plan to stdout and decides nothing. A null timing means the passes were not timed,
// and the lines that rest on timings are left out. "chosen" is true when the user did not ask for
// streaming, so that the plan can explain why it streams.
void printPlan(const RunFigures& f, const RunRoom& room, const RunInputs& inputs, bool streamed, bool chosen,
               const RunTiming* timing, std::int64_t offered) {
  const CompositionSettings& s = inputs.settings;
  const RunGrid& g = f.grid;
  // Indexed by sizeIndex, so the order matters and the index must be 0 to 2.
  const char* sizes[] = {"Small", "Normal", "Large"};
  std::printf("Plan of %s at scale %.2f, %s %s tiles of %d x %d pixels\n", inputs.targetName,
              static_cast<double>(s.pictureScale), sizes[s.sizeIndex], s.orientation ? "landscape" : "portrait",
              g.tileWidth, g.tileHeight);
  std::printf("  grid:     %d x %d cells; %lld of the database's %d MiniPics are of this type\n", g.cellsAcross,
              g.cellsDown, static_cast<long long>(offered), inputs.database->count);
  // The rows left for the last pass: 100 rows at 30 a pass take 4 passes, and the last has 100 - 3
  // * 30 = 10. It is mentioned only when it differs from a full pass.
  const std::int32_t lastRows = g.cellsDown - (g.passCount - 1) * g.rowsPerPass;
  std::printf("  passes:   %d of %d cell rows", g.passCount, g.rowsPerPass);
  if (g.passCount > 1 && lastRows != g.rowsPerPass) std::printf(" (the last of %d)", lastRows);
  std::printf("\n  output:   %lld x %lld pixels (%.1f megapixels), %s\n", static_cast<long long>(g.width()),
              static_cast<long long>(g.height()), static_cast<double>(f.pixels) / 1e6, inputs.resultName);
  // A BMP is uncompressed, so its size is stated outright; for the compressed formats the same
  // figure is an upper bound.
  std::printf("  file:     %s %s%s (%llu bytes)%s\n", resultTypeName(f.type),
              f.type == ResultType::Bmp ? "" : "at most ", bytesText(f.fileBytes).c_str(),
              static_cast<unsigned long long>(f.fileBytes),
              f.type == ResultType::Bmp ? ""
              : f.bigTiff               ? ", compressed, BigTIFF"
                                        : ", compressed");
  // Scales the bytes written per timed cell row up to the whole grid. BMP is skipped because its
  // size needs no estimate, and rowsTimed must be above zero for there to be a measured rate.
  if (timing != nullptr && f.type != ResultType::Bmp && timing->rowsTimed > 0)
    std::printf("            about %s, as the passes timed compressed\n",
                bytesText(static_cast<std::uint64_t>(timing->writtenBytesPerRow * g.cellsDown)).c_str());
  std::printf("  limits:   %s; a side at most 262144 pixels\n", formatLimits(f.type));
  std::printf("  memory:   peak %s in memory%s, %s streamed; %s available\n", bytesText(f.inMemoryPeak).c_str(),
              f.mosaicUnderCap ? "" : " (past the 4 GiB cap of a mosaic in memory)", bytesText(f.streamedPeak).c_str(),
              bytesText(room.memory).c_str());
  // UINT64_MAX is what freeDisk returns when it cannot tell, so it must not be printed as a size.
  std::printf("  disk:     %s free in %s\n", room.disk == UINT64_MAX ? "unknown" : bytesText(room.disk).c_str(),
              folderOf(inputs.resultName).c_str());
  std::printf("  run:      %s%s\n", streamed ? "streamed" : "in memory",
              streamed && chosen ? " (chosen: the run in memory would not fit)" : "");
  const PlacementOptions& placement = inputs.placement;
  std::printf("  placing:  %s", placement.mode == PlacementMode::Best ? "best" : "rule");
  if (placement.maxUses > 0) std::printf(", at most %d cells a MiniPic", placement.maxUses);
  else if (placement.mode == PlacementMode::Best) std::printf(", the fewest uses a MiniPic that fill every cell");
  if (placement.minDistance > 0) std::printf(", no repeat within %d cells", placement.minDistance);
  if (placement.recordCells) std::printf(", every cell recorded");
  if (placement.mode == PlacementMode::Best && timing != nullptr) std::printf(" (the time below is the rule's)");
  std::printf("\n");
  if (timing != nullptr) {
    const double seconds = estimateRunSeconds(*timing, g);
    // A pass never has more rows than the grid: with 12 rows in all and 30 a pass, the times per
    // row below are multiplied by 12.
    const double rows = g.rowsPerPass < g.cellsDown ? g.rowsPerPass : g.cellsDown;
    std::printf(
        "  time:     about %s (%.0f s) on %d threads, from %d pass%s timed: a pass's rows made\n"
        "            in %.3f s, offered the MiniPics in %.3f s, written in %.3f s\n",
        durationText(seconds).c_str(), seconds, inputs.pool != nullptr ? inputs.pool->threads() : 1,
        timing->passesTimed, timing->passesTimed == 1 ? "" : "es", timing->makingSecondsPerRow * rows,
        timing->offeringSecondsPerRow * rows, timing->writingSecondsPerRow * rows);
  }
}

}  // namespace

// Reads one option into the plan. On false, *exitCode holds the code to leave with and the plan is
// unchanged. Any option other than --deepzoom is read as --memory, so the caller must pass only
// those two.
bool readPlanOption(const char* option, const char* value, ComposePlanOptions* plan, int* exitCode) {
  if (std::strcmp(option, "--deepzoom") == 0) {
    if (value[0] == '\0') {
      *exitCode = reportError(kExitUsage, "--deepzoom needs a folder");
      return false;
    }
    plan->deepZoom = value;
    return true;
  }
  // strtod sets errno on a number out of range but does not clear it otherwise, so an old error
  // would reject a good value.
  errno = 0;
  char* end = nullptr;
  const double n = std::strtod(value, &end);
  double unit = 1;
  // A unit counts only as the single last character. "2G" moves end to the terminator and gives
  // 2,000,000,000; "2GB" leaves end on the G and is rejected below.
  if (end != value && *end != '\0' && end[1] == '\0') {
    switch (*end) {
      case 'K':
      case 'k':
        unit = 1e3;
        ++end;
        break;
      case 'M':
      case 'm':
        unit = 1e6;
        ++end;
        break;
      case 'G':
      case 'g':
        unit = 1e9;
        ++end;
        break;
      case 'T':
      case 't':
        unit = 1e12;
        ++end;
        break;
      default:
        break;
    }
  }
  const double bytes = n * unit;
  // Written as !(bytes >= 1e6) so that "nan", which strtod accepts, fails too. The upper bound
  // turns away "inf" and keeps the cast to 64 bits in range.
  if (end == value || *end != '\0' || errno != 0 || !(bytes >= 1e6) || bytes > 1e18) {
    *exitCode = reportError(kExitUsage, "--memory %s: expected bytes of at least 1M, as 512M or 2G", value);
    return false;
  }
  // At least 1,000,000 here, so a zero memoryLimit can keep meaning "no limit" in roomFor.
  plan->memoryLimit = static_cast<std::uint64_t>(bytes);
  return true;
}

// Returns -1 when it has no exit code to give, and otherwise the code to leave with. *streamed
// starts as what the user asked for and becomes the decision once the figures are known.
int planCompose(const CliContext& context, const ComposePlanOptions& plan, const RunInputs& inputs, bool* streamed) {
  *streamed = plan.stream;
  const RunRoom room = roomFor(plan, inputs.resultName);
  std::int32_t targetWidth, targetHeight;
  {
    // Only the two sides are needed, so the block ends the picture's life before the figures and
    // the calibration.
    const OwnedPicture target(loadPicture(inputs.targetPath));
    if (target == nullptr) return -1;
    targetWidth = target->width;
    targetHeight = target->height;
  }
  const RunFigures figures =
      runFigures(targetWidth, targetHeight, inputs.settings, inputs.resultName, room, inputs.pool);
  // A grid that does not fit is left to firstLimit; this catches only one with no cells. Without a
  // printed plan it returns -1 and reports nothing itself.
  if (figures.grid.fits && figures.grid.empty()) {
    if (!plan.printPlan) return -1;
    return reportError(kExitUsage, "--scale: the mosaic of %s would have no cells at this scale", inputs.targetPath);
  }
  // A request to stream wins even when the mosaic would fit in memory.
  const bool inMemory = !plan.stream && fitsInMemory(figures, room);
  *streamed = !inMemory;
  const RunLimit limit = firstLimit(figures, room);
  // The best placement holds the mosaic whole: a run that would have to be streamed cannot
  // be placed that way.
  const bool bestStreamed = *streamed && inputs.placement.mode == PlacementMode::Best;
  // The way out for an ordinary run with nothing against it. The user is told of streaming only
  // when it was decided here.
  if (!plan.printPlan && limit == RunLimit::None && !bestStreamed) {
    if (*streamed && !plan.stream)
      reportLine(context, "Streamed: the run in memory would need %s, and %s is available",
                 bytesText(figures.inMemoryPeak).c_str(), bytesText(room.memory).c_str());
    return -1;
  }
  // The search for a scale is made only when a limit was hit, since only the refusal uses the
  // result.
  const float fitting = limit == RunLimit::None ? inputs.settings.pictureScale
                                                : largestFittingScale(targetWidth, targetHeight, inputs.settings,
                                                                      inputs.resultName, room, inputs.pool);
  RunTiming timing;
  bool timed = false;
  // A run that a limit rules out is not timed; its plan is printed without times.
  if (plan.printPlan && limit == RunLimit::None) {
    // The calibration is a start of its own: its status texts are not the plan's.
    installEngineEvents(EngineEvents{});
    timed = calibrateRun(inputs, figures.grid, &timing);
  }
  if (plan.printPlan)
    printPlan(figures, room, inputs, *streamed, !plan.stream, timed ? &timing : nullptr,
              miniPicsOfType(*inputs.database, inputs.settings.orientation));
  // Pushes the buffered plan out before any error is reported.
  std::fflush(stdout);
  if (limit != RunLimit::None)
    return reportError(kExitUsage, "%s", refusal(limit, figures, room, inputs, fitting).c_str());
  if (bestStreamed)
    return reportError(kExitUsage,
                       "--placement best holds the mosaic in memory, and this run would need %s where %s is "
                       "available; --placement rule streams it",
                       bytesText(figures.inMemoryPeak).c_str(), bytesText(room.memory).c_str());
  // Reached only with a printed plan that nothing refuses: the same case without one has returned
  // -1 above.
  return kExitSuccess;
}
