// The terminal's progress line of a compose run.
#include "cli/run_progress.h"

#include <cmath>
#include <cstdio>

namespace {

// Rounds to the nearest second, so 3725.4 gives "1:02:05"; zero, negative and NaN input all give
// "0:00:00".
std::string clockText(double seconds) {
  const long long s = seconds > 0 ? std::llround(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

// Counts finished grid rows instead of passes when the shape is known. With 100 rows, 30 a pass
// and pass 4 half done, 90 rows precede it and 10 remain, giving (90 + 5) / 100 = 0.95.
double workDone(const RunProgress& p, const PassShape& shape) {
  if (p.passCount <= 0 || p.miniPicsPerPass <= 0) return 0;
  const double inPass = static_cast<double>(p.miniPic) / static_cast<double>(p.miniPicsPerPass);
  const double passesBefore = p.pass - 1;
  if (shape.rowsPerPass <= 0 || shape.cellRows <= 0) return (passesBefore + inPass) / p.passCount;
  // Passes before this one are full; this one has its own rows.
  const double rowsBefore = passesBefore * shape.rowsPerPass;
  // Cut to between 0 and a full pass, so a short last pass weighs only the rows it has.
  double rows = shape.cellRows - rowsBefore;
  if (rows > shape.rowsPerPass) rows = shape.rowsPerPass;
  if (rows < 0) rows = 0;
  const double done = (rowsBefore + rows * inPass) / shape.cellRows;
  return done > 1 ? 1 : done;
}

std::string progressLine(const RunProgress& p, const PassShape& shape, double elapsedSeconds) {
  const double done = workDone(p, shape);
  char text[256];
  std::snprintf(text, sizeof text, "pass %d / %d, MiniPic %lld of %lld, %lld cells changed, %s gone", p.pass,
                p.passCount, static_cast<long long>(p.miniPic), static_cast<long long>(p.miniPicsPerPass),
                static_cast<long long>(p.placements), clockText(elapsedSeconds).c_str());
  std::string line = text;
  // Time left assumes the rate so far: 60 s at a quarter done gives 60 * 0.75 / 0.25 = 180 s.
  // Skipped at 0, which would divide by zero.
  if (done > 0) line += ", about " + clockText(elapsedSeconds * (1 - done) / done) + " left";
  return line;
}
