/*
 * Settles the thread budget once from the environment and the hardware, then splits counted work
 * across threads. The budget is not applied inside runInBands, so its callers choose the band
 * count.
 */
#include "common/worker_threads.h"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct ThreadSettings {
  bool scalar = false;
  int threads = 1;
};

ThreadSettings readSettings() {
  ThreadSettings settings;
  const char* scalar = std::getenv("QUILTORA_SCALAR");
  settings.scalar = scalar != nullptr && std::strcmp(scalar, "1") == 0;
  const unsigned hardware = std::thread::hardware_concurrency();
  settings.threads = hardware == 0 ? 1 : static_cast<int>(hardware > 256 ? 256 : hardware);
  if (const char* text = std::getenv("QUILTORA_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // Rejects "8x" through the end pointer and overflow through the range, since strtol then
    // returns a limit of long; the hardware count stays.
    if (end != text && *end == '\0' && n >= 1 && n <= 256) settings.threads = static_cast<int>(n);
  }
  // Comes last so the scalar switch overrides QUILTORA_THREADS.
  if (settings.scalar) settings.threads = 1;
  return settings;
}

// Fixed for the whole run: read on first use, never written again.
const ThreadSettings& settings() {
  static const ThreadSettings once = readSettings();
  return once;
}

}  // namespace

bool scalarPathForced() { return settings().scalar; }

int availableThreads() { return settings().threads; }

void runInBands(std::size_t count, int bands,
                const std::function<void(int band, std::size_t first, std::size_t last)>& work) {
  if (count == 0) return;
  if (bands < 1) bands = 1;
  // Keeps every band non-empty: 3 items in 8 bands become 3 bands.
  if (static_cast<std::size_t>(bands) > count) bands = static_cast<int>(count);
  // Spreads the remainder: 10 items in 4 bands start at 0, 2, 5 and 7, and bandFirst(4) is 10.
  // Dividing first avoids overflowing count * band.
  auto bandFirst = [&](int band) { return count / bands * band + (count % bands) * band / bands; };
  std::vector<std::thread> threads;
  std::vector<int> leftOver;
  threads.reserve(static_cast<std::size_t>(bands));
  leftOver.reserve(static_cast<std::size_t>(bands));
  for (int band = 1; band < bands; ++band) {
    try {
      threads.emplace_back(work, band, bandFirst(band), bandFirst(band + 1));
    } catch (const std::system_error&) {
      leftOver.push_back(band);
    }
  }
  work(0, 0, bandFirst(1));
  // Runs before the joins, so these bands overlap with the started threads.
  for (int band : leftOver) work(band, bandFirst(band), bandFirst(band + 1));
  for (std::thread& t : threads) t.join();
}
