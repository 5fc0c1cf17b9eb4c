// The figures the whole-run benchmarks print beside their times: the process's processor
// time and peak memory, a hash of a written file (so that runs of different builds can be
// checked for equal results), and the machine's load.
#pragma once

#include <cstdint>
#include <string>

// Processor time of every thread of the process so far, user and system, in seconds.
double cpuSeconds();

// The process's peak resident memory so far, in kilobytes.
long peakKilobytes();

// FNV-1a of the file's bytes; 0 for a file that is empty or cannot be read.
std::uint64_t fileHash(const std::string& path);

// The machine's load over the last 1, 5 and 15 minutes, as uptime shows it ("unknown" when
// it cannot be read): other work on the machine changes the figures.
std::string loadAverage();
