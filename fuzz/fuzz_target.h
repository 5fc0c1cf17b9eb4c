// The one function every fuzz target defines. libFuzzer calls it through fuzz_entry.cpp for
// each generated input, the replay program (replay_main.cpp) for each file it is given.
// It returns whether the code under test accepted the input, and stops the process
// (checkContract) when that code breaks its contract, so that both drivers see a crash.
#pragma once

#include <cstddef>
#include <cstdint>

enum class FuzzOutcome { Refused, Decoded };

FuzzOutcome fuzzOneInput(const std::uint8_t* data, std::size_t size);

// Ends the process with a message when condition is false.
void checkContract(bool condition, const char* what);
