#include "common/thread_settings.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct ThreadSettings {
  bool scalar = false;
  int hardware = 1;
  int threads = 1;
};

ThreadSettings readSettings() {
  ThreadSettings settings;
  const char* scalar = std::getenv("QUILTORA_SCALAR");
  settings.scalar = scalar != nullptr && std::strcmp(scalar, "1") == 0;
  const unsigned hardware = std::thread::hardware_concurrency();
  settings.hardware = hardware == 0 ? 1 : static_cast<int>(hardware > 256 ? 256 : hardware);
  settings.threads = settings.hardware;
  if (const char* text = std::getenv("QUILTORA_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // A cap: more threads than the machine has would only take turns on its cores.
    if (end != text && *end == '\0' && n >= 1 && n <= 256)
      settings.threads = static_cast<int>(n < settings.hardware ? n : settings.hardware);
  }
  if (settings.scalar) settings.threads = 1;
  return settings;
}

// A constant of the process: read on first use, never written again.
const ThreadSettings& settings() {
  static const ThreadSettings once = readSettings();
  return once;
}

}  // namespace

bool scalarPathForced() { return settings().scalar; }

int availableThreads() { return settings().threads; }

int hardwareThreads() { return settings().hardware; }

int threadsFor(int requested) {
  const int most = availableThreads();
  return requested >= 1 && requested < most ? requested : most;
}
