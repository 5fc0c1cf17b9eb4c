// Fuzz target: readBmp over the raw bytes.
#include "fuzz/reader_checks.h"

FuzzOutcome fuzzOneInput(const std::uint8_t* data, std::size_t size) { return fuzzReader(readBmp, data, size); }
