// quiltora-cli compose DB TARGET [options]: a whole generation run, as the start button
// starts it, carried to its end. Option texts are judged and parsed as the control panel
// judges and parses its fields, so the same values give the same mosaic bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/compose_plan.h"
#include "cli/database_argument.h"
#include "cli/deep_zoom.h"
#include "cli/run_progress.h"
#include "common/engine_events.h"
#include "common/generator.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "composer/composition_run.h"
#include "composer/placement_files.h"
#include "composer/placement_report.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

namespace {

const char kNothingTried[] = "Finished! No aspect-ratio correct pictures found!";
const char kSaveFailed[] = "Could not save result: ";

// The panel checks the text as typed (up to 511 characters) and parses what a run reads
// (up to 63 characters).
std::string checkedText(const char* value) { return std::string(value).substr(0, 511); }
std::string parsedText(const char* value) { return std::string(value).substr(0, 63); }

// A value must at least begin like a number; the panel's digits-only fields cannot hold
// anything else, and a typo should not quietly become 0.
bool beginsWithNumber(const char* text) {
  char* end = nullptr;
  std::strtod(text, &end);
  return end != text;
}

struct ComposeOptions {
  CompositionSettings settings = initialCompositionSettings();
  const char* database = nullptr;
  const char* target = nullptr;
  std::string output;
  bool seedGiven = false;
  std::uint32_t seed = 0;
  int threads = 0;
  ComposePlanOptions plan;
  PlacementOptions placement;
  std::string manifest;  // the files written from the per-cell record after the mosaic
  std::string credits;
  std::string report;
};

bool endsWithNoCase(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

// A percentage or count field: range as the panel's check judges it, by the whole-number
// part (so 100.5 passes as a percentage).
bool readWholeChecked(const char* option, const char* value, int most, float* asFraction, std::int32_t* asCount,
                      int* exitCode) {
  if (!beginsWithNumber(value)) {
    *exitCode = reportError(kExitUsage, "%s %s: not a number (0 to %d)", option, value, most);
    return false;
  }
  const int whole = parseCount(checkedText(value).c_str());
  if (whole < 0 || whole > most) {
    *exitCode = reportError(kExitUsage, "%s %s: out of range (0 to %d)", option, value, most);
    return false;
  }
  if (asFraction) *asFraction = parsePercent(parsedText(value).c_str());
  if (asCount) *asCount = parseCount(parsedText(value).c_str());
  return true;
}

bool readUnsigned(const char* option, const char* value, unsigned long long lowest, unsigned long long highest,
                  unsigned long long* out, int* exitCode) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(value, &end, 10);
  if (value[0] < '0' || value[0] > '9' || *end != '\0' || errno != 0 || n < lowest || n > highest) {
    *exitCode =
        reportError(kExitUsage, "%s %s: expected a whole number from %llu to %llu", option, value, lowest, highest);
    return false;
  }
  *out = n;
  return true;
}

// "QLTR_" and the file name, then its last three characters replaced by "bmp", as the
// panel derives the result name.
std::string defaultOutput(const char* target) {
  const char* slash = std::strrchr(target, '/');
  std::string name = std::string("QLTR_") + (slash ? slash + 1 : target);
  name.replace(name.size() - 3, 3, "bmp");
  return name;
}

bool parseOptions(int argc, char** argv, ComposeOptions* o, int* exitCode) {
  CompositionSettings& s = o->settings;
  for (int i = 0; i < argc; ++i) {
    std::string option = argv[i];
    const char* value = nullptr;
    if (option.rfind("--", 0) != 0) {
      if (o->database == nullptr) o->database = argv[i];
      else if (o->target == nullptr) o->target = argv[i];
      else {
        *exitCode = reportError(kExitUsage, "compose: unexpected argument '%s'", argv[i]);
        return false;
      }
      continue;
    }
    const std::size_t equals = option.find('=');
    if (equals != std::string::npos) {
      value = argv[i] + equals + 1;
      option.resize(equals);
    }
    const bool isFlag = option == "--no-fade-black" || option == "--no-fade-white" || option == "--no-tint" ||
                        option == "--no-hue" || option == "--no-mirror" || option == "--fast" || option == "--plan" ||
                        option == "--stream";
    if (isFlag) {
      if (value != nullptr) {
        *exitCode = reportError(kExitUsage, "%s takes no value", option.c_str());
        return false;
      }
      if (option == "--no-fade-black") s.modeEnabled[AdjustmentMode::FadeToBlack] = false;
      else if (option == "--no-fade-white") s.modeEnabled[AdjustmentMode::FadeToWhite] = false;
      else if (option == "--no-tint") s.modeEnabled[AdjustmentMode::MultiplicativeTint] = false;
      else if (option == "--no-hue") s.modeEnabled[AdjustmentMode::HueShift] = false;
      else if (option == "--no-mirror") s.mirror = false;
      else if (option == "--plan") o->plan.printPlan = true;
      else if (option == "--stream") o->plan.stream = true;
      else s.comparator = compareFast;
      continue;
    }
    if (value == nullptr) {
      if (i + 1 >= argc) {
        *exitCode = reportError(kExitUsage, "%s needs a value (see quiltora-cli --help)", option.c_str());
        return false;
      }
      value = argv[++i];
    }
    const char* name = option.c_str();
    if (option == "--scale") {
      const double scale = std::atof(checkedText(value).c_str());
      if (!beginsWithNumber(value) || std::isnan(scale)) {
        *exitCode = reportError(kExitUsage, "--scale %s: not a number (at least 0.1)", value);
        return false;
      }
      if (scale < 0.1) {
        *exitCode = reportError(kExitUsage, "--scale %s: out of range (at least 0.1)", value);
        return false;
      }
      s.pictureScale = parseScale(parsedText(value).c_str());
    } else if (option == "--fade-black") {
      if (!readWholeChecked(name, value, 100, &s.fadeToBlackLimit, nullptr, exitCode)) return false;
    } else if (option == "--fade-white") {
      if (!readWholeChecked(name, value, 100, &s.fadeToWhiteLimit, nullptr, exitCode)) return false;
    } else if (option == "--tint") {
      if (!readWholeChecked(name, value, 9999, &s.tintLimit, nullptr, exitCode)) return false;
    } else if (option == "--hue") {
      if (!readWholeChecked(name, value, 100, &s.hueShiftLimit, nullptr, exitCode)) return false;
    } else if (option == "--repeat-count") {
      if (!readWholeChecked(name, value, 9999, nullptr, &s.repeatCount, exitCode)) return false;
    } else if (option == "--repeat-percent") {
      if (!readWholeChecked(name, value, 100, &s.repeatFraction, nullptr, exitCode)) return false;
    } else if (option == "--size") {
      const std::string v = value;
      if (v == "small") s.sizeIndex = 0;
      else if (v == "normal") s.sizeIndex = 1;
      else if (v == "large") s.sizeIndex = 2;
      else {
        *exitCode = reportError(kExitUsage, "--size %s: expected small, normal or large", value);
        return false;
      }
    } else if (option == "--type") {
      const std::string v = value;
      if (v == "portrait") s.orientation = 0;
      else if (v == "landscape") s.orientation = 1;
      else {
        *exitCode = reportError(kExitUsage, "--type %s: expected portrait or landscape", value);
        return false;
      }
    } else if (option == "--seed") {
      unsigned long long n;
      if (!readUnsigned(name, value, 0, 4294967295ull, &n, exitCode)) return false;
      o->seed = static_cast<std::uint32_t>(n);
      o->seedGiven = true;
    } else if (option == "--threads") {
      unsigned long long n;
      if (!readUnsigned(name, value, 1, 256, &n, exitCode)) return false;
      o->threads = static_cast<int>(n);
    } else if (option == "--quality") {
      if (!readQuality(value, &s.resultQuality, exitCode)) return false;
    } else if (option == "--memory" || option == "--deepzoom") {
      if (!readPlanOption(option.c_str(), value, &o->plan, exitCode)) return false;
    } else if (option == "--output") {
      if (value[0] == '\0') {
        *exitCode = reportError(kExitUsage, "--output needs a file name");
        return false;
      }
      o->output = value;
    } else if (option == "--max-uses") {
      unsigned long long n;
      if (!readUnsigned(name, value, 1, 2147483647ull, &n, exitCode)) return false;
      o->placement.maxUses = static_cast<std::int32_t>(n);
    } else if (option == "--min-distance") {
      unsigned long long n;
      if (!readUnsigned(name, value, 1, 9999, &n, exitCode)) return false;
      o->placement.minDistance = static_cast<std::int32_t>(n);
    } else if (option == "--placement") {
      const std::string v = value;
      if (v == "rule") o->placement.mode = PlacementMode::Rule;
      else if (v == "best") o->placement.mode = PlacementMode::Best;
      else {
        *exitCode = reportError(kExitUsage, "--placement %s: expected rule or best", value);
        return false;
      }
    } else if (option == "--manifest" || option == "--credits" || option == "--report") {
      if (value[0] == '\0') {
        *exitCode = reportError(kExitUsage, "%s needs a file name", name);
        return false;
      }
      if (option == "--report" && !endsWithNoCase(value, ".png")) {
        *exitCode = reportError(kExitUsage, "--report %s: the report is a PNG picture (FILE.png)", value);
        return false;
      }
      (option == "--manifest" ? o->manifest : option == "--credits" ? o->credits : o->report) = value;
    } else {
      *exitCode = reportError(kExitUsage, "compose: unknown option '%s' (see quiltora-cli --help)", name);
      return false;
    }
  }
  if (o->database == nullptr || o->target == nullptr) {
    *exitCode = reportError(kExitUsage, "usage: quiltora-cli compose DB TARGET [options]");
    return false;
  }
  if (o->placement.mode == PlacementMode::Best && o->placement.minDistance > 0) {
    // The best placement gives every cell its MiniPic at once; a distance between repeats
    // would make it a different, far harder problem.
    *exitCode = reportError(kExitUsage, "--min-distance works with --placement rule only");
    return false;
  }
  if (o->placement.mode == PlacementMode::Best && o->plan.stream) {
    // The best placement scores every pass again for its proof and paints the whole mosaic
    // at its end; a streamed run holds one pass at a time.
    *exitCode = reportError(kExitUsage, "--stream works with --placement rule only");
    return false;
  }
  o->placement.recordCells = !o->manifest.empty() || !o->credits.empty() || !o->report.empty();
  return true;
}

// A file the run will write must be a name the folder takes, in a folder we can write to,
// and not a folder or a special file, before a long run starts.
bool fileWritable(const std::string& output, int* exitCode) {
  const std::size_t slash = output.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  struct stat info {};
  const bool exists = stat(output.c_str(), &info) == 0;
  const char* why = nullptr;
  if (exists && S_ISDIR(info.st_mode)) why = "is a folder";
  else if (exists && !S_ISREG(info.st_mode)) why = "not a regular file";
  else if (access(folder.c_str(), W_OK) != 0) why = std::strerror(errno);
  else if (const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
           most > 0 && name.size() > static_cast<std::size_t>(most))
    why = std::strerror(ENAMETOOLONG);
  if (why != nullptr) {
    *exitCode = reportError(kExitInputOutput, "%s: cannot be written: %s", output.c_str(), why);
    return false;
  }
  return true;
}

// The output must be a type we write and a file we can write, before a long run starts; so
// must the records, each a file of its own.
bool outputsWritable(const ComposeOptions& o, int* exitCode) {
  const CodecRow* row = findCodec(o.output.c_str());
  if (row == nullptr || row->encoder == nullptr) {
    *exitCode = reportError(kExitInputOutput, "%s: pictures of this type cannot be written (%s)", o.output.c_str(),
                            writableTypes().c_str());
    return false;
  }
  if (!fileWritable(o.output, exitCode)) return false;
  const std::pair<const char*, const std::string*> records[] = {
      {"--manifest", &o.manifest}, {"--credits", &o.credits}, {"--report", &o.report}};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& path = *records[i].second;
    if (path.empty()) continue;
    if (path.size() > 511) {
      *exitCode = reportError(kExitUsage, "paths are limited to 511 characters");
      return false;
    }
    bool clash = path == o.output;
    for (std::size_t j = 0; j < i; ++j) clash = clash || path == *records[j].second;
    if (clash) {
      *exitCode = reportError(kExitUsage, "%s %s: names a file the run already writes", records[i].first, path.c_str());
      return false;
    }
    if (!fileWritable(path, exitCode)) return false;
  }
  return true;
}

// The records of the finished run, and the report's figures on stderr.
int writeRecords(const CliContext& context, const ComposeOptions& o, const CompositionRun& run) {
  FileFailure failure;
  const auto notWritten = [&](const std::string& path) {
    if (failure.problem == FileProblem::System && failure.error == 0)
      return reportError(kExitInputOutput, "%s: cannot be written", path.c_str());
    return reportError(kExitInputOutput, "%s: cannot be written: %s", path.c_str(), describeFailure(failure));
  };
  if (!o.manifest.empty() && !writeManifest(run, o.manifest.c_str(), &failure)) return notWritten(o.manifest);
  if (!o.credits.empty() && !writeCredits(run, o.credits.c_str(), &failure)) return notWritten(o.credits);
  if (o.report.empty()) return kExitSuccess;
  errno = 0;
  if (!writeScoreReport(run, o.report.c_str())) {
    if (errno == 0) return reportError(kExitInputOutput, "%s: cannot be written", o.report.c_str());
    return reportError(kExitInputOutput, "%s: cannot be written: %s", o.report.c_str(), std::strerror(errno));
  }
  const PlacementSummary s = summarizePlacement(run);
  reportLine(context, "Report: %lld cells, mean score %.1f, worst %d", static_cast<long long>(s.cells), s.meanScore,
             s.worstScore);
  reportLine(context, "Report: %lld distinct MiniPics; the most repeated fills %lld cells%s%s%s",
             static_cast<long long>(s.distinct), static_cast<long long>(s.mostUses), s.mostUsed ? " (" : "",
             s.mostUsed ? s.mostUsed->name : "", s.mostUsed ? ")" : "");
  reportLine(context, "Report: %lld cells no MiniPic reached", static_cast<long long>(s.unreached));
  return kExitSuccess;
}

// What the run shows: status texts as lines, the steps as one updating progress line on a
// terminal, and no one to answer the question.
class RunReport {
 public:
  explicit RunReport(const CliContext& context)
      : context_(context), terminal_(isatty(2) != 0), started_(std::chrono::steady_clock::now()) {}
  ~RunReport() {
    endLine();
    installEngineEvents(EngineEvents{});
  }

  void install() {
    EngineEvents events;
    events.context = this;
    events.status = [](void* c, const char* text) { static_cast<RunReport*>(c)->status(text); };
    events.progress = [](void* c, const RunProgress& p) { static_cast<RunReport*>(c)->progress(p); };
    events.askYesNo = [](void*, const char*, const char*) { return false; };
    installEngineEvents(events);
  }
  void endLine() {
    if (lineOpen_) std::fputs("\n", stderr);
    lineOpen_ = false;
  }
  // Why the result could not be saved: errno as the failed save left it, taken before
  // anything else can change it. 0 when it said nothing.
  int saveError() const { return saveError_; }
  // The run has started: its passes weigh the time left, measured from now.
  void follow(const CompositionRun& run) {
    shape_.rowsPerPass = run.rowsPerPass;
    shape_.cellRows = run.cellsDown;
    started_ = std::chrono::steady_clock::now();
  }

 private:
  void status(const char* text) {
    if (std::strncmp(text, kSaveFailed, sizeof kSaveFailed - 1) == 0) saveError_ = errno;
    if (text[0] == '\0' || context_.quiet) return;
    // On a terminal the progress line shows the steps; elsewhere each is a line of its own.
    if (terminal_ && std::strncmp(text, "Processing: ", 12) == 0) return;
    if (std::strcmp(text, kNothingTried) == 0) return;  // printed with the exit code
    endLine();
    reportLine(context_, "%s", text);
  }
  void progress(const RunProgress& p) {
    if (!terminal_ || context_.quiet || p.ended) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::fprintf(stderr, "\r%s  ", progressLine(p, shape_, elapsed).c_str());
    lineOpen_ = true;
  }

  const CliContext& context_;
  const bool terminal_;
  std::chrono::steady_clock::time_point started_;
  PassShape shape_;
  bool lineOpen_ = false;
  int saveError_ = 0;
};

int nothingTried() {
  std::fprintf(stderr, "%s\n", kNothingTried);
  return kExitNothingToTry;
}

}  // namespace

int runCompose(const CliContext& context, int argc, char** argv) {
  ComposeOptions o;
  int exitCode = kExitSuccess;
  if (!parseOptions(argc, argv, &o, &exitCode)) return exitCode;
  if (o.output.empty()) o.output = defaultOutput(o.target);
  // QUILTORA_THREADS and the machine's threads cap --threads: the bytes are the same anyway.
  const int threads = threadsFor(o.threads);
  if (std::strlen(o.target) > 511 || o.output.size() > 511)
    return reportError(kExitUsage, "paths are limited to 511 characters");
  const char* slash = std::strrchr(o.target, '/');
  const char* targetName = slash ? slash + 1 : o.target;
  if (targetName[0] == '\0') return reportError(kExitUsage, "%s: not a file name", o.target);
  if (!outputsWritable(o, &exitCode)) return exitCode;

  RunReport report(context);
  report.install();
  MiniPicDatabase database;
  if (const int code = openDatabaseArgument(context, o.database, database, DatabaseUse::Read)) return code;

  if (!o.seedGiven) {
    // A millisecond count, as the desktop program's tick count seeds it.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    o.seed = static_cast<std::uint32_t>(ms.count());
    reportLine(context, "Seed: %u", o.seed);
  }
  Generator generator;
  generator.seed(o.seed);
  WorkerPool pool(threads);
  RunInputs inputs;
  inputs.database = &database;
  inputs.targetPath = o.target;
  inputs.targetName = targetName;
  inputs.resultName = o.output.c_str();
  inputs.settings = o.settings;
  inputs.placement = o.placement;
  inputs.generator = &generator;
  inputs.pool = &pool;
  bool streamed = false;
  if (const int code = planCompose(context, o.plan, inputs, &streamed); code >= 0) {
    report.endLine();
    return code;
  }
  inputs.streamed = streamed;
  CompositionRun run;
  switch (run.start(inputs)) {
    case StartResult::Started:
      report.follow(run);
      break;
    case StartResult::EmptyDatabase:
      report.endLine();
      return nothingTried();
    case StartResult::TargetUnreadable:
      report.endLine();
      return reportError(kExitInputOutput, "%s: %s", o.target, pictureReadFailure(o.target));
    case StartResult::TooBig:
      report.endLine();
      return reportError(kExitUsage, "--scale: the mosaic of %s would be too big at this scale", o.target);
    case StartResult::TooSmall:
      report.endLine();
      return reportError(kExitUsage, "--scale: the mosaic of %s would have no cells at this scale", o.target);
    case StartResult::Ignored:
      report.endLine();
      return reportError(kExitInputOutput, "%s: the run could not start", o.target);
    case StartResult::ResultUnwritable:
      report.endLine();
      return reportError(kExitInputOutput, "%s: cannot be written", o.output.c_str());
  }
  while (run.active()) {
    errno = 0;  // so that a save that fails without a reason gives none, not an old one
    run.step();
  }
  report.endLine();
  const RunEnding& ending = run.ending();
  if (ending.placementFailed) return reportError(kExitInputOutput, "not enough memory for the best placement");
  if (ending.nothingTried) return nothingTried();
  if (ending.stopped) return reportError(kExitInputOutput, "%s: the run stopped before its end", o.output.c_str());
  if (ending.save != SaveResult::Written) {
    if (report.saveError() == 0) return reportError(kExitInputOutput, "%s: cannot be written", o.output.c_str());
    return reportError(kExitInputOutput, "%s: cannot be written: %s", o.output.c_str(),
                       std::strerror(report.saveError()));
  }
  if (const int code = writeRecords(context, o, run); code != kExitSuccess) return code;
  return writeDeepZoom(context, o.plan, o.output.c_str());
}
