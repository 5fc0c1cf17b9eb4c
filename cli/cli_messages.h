// One-line messages of the batch tool on stderr, and its exit codes.
#pragma once

// The exit codes.
constexpr int kExitSuccess = 0;
constexpr int kExitInputOutput = 1;   // an input could not be read or an output could not be written
constexpr int kExitUsage = 2;         // bad usage or a value out of range
constexpr int kExitNothingToTry = 3;  // compose found no MiniPic it could try

// What every command is run with, from the options that may stand anywhere.
struct CliContext {
  bool quiet = false;  // --quiet: nothing but errors
};

// Prints "quiltora-cli: <message>" and a newline on stderr; returns code.
int reportError(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints one line on stderr unless the tool runs quietly.
void reportLine(const CliContext& context, const char* format, ...) __attribute__((format(printf, 2, 3)));
