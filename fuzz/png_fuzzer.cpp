// Fuzz target: readPng over the raw bytes, the library and our glue together.
#include "fuzz/reader_checks.h"

FuzzOutcome fuzzOneInput(const std::uint8_t* data, std::size_t size) { return fuzzReader(readPng, data, size); }
