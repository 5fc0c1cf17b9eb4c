// The benchmarks' shared figures: processor time, peak memory, file hash and load average.
#include "bench/bench_measures.h"

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <vector>

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds are summed apart: 1 s 250,000 us of user and 0 s 900,000 us of system
  // time give 1 + 1.15 = 2.15.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::uint64_t fileHash(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xFF would widen to all ones and alter the hash's upper
    // bits without this cast.
    h ^= static_cast<std::uint8_t>(c);
    h *= 1099511628211ull;
  }
  // With no bytes h would still be its starting value, hence the explicit 0.
  return bytes.empty() ? 0 : h;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}
