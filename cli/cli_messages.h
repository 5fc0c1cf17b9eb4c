// One-line messages of the batch tool on stderr, and its exit codes.
#pragma once

enum ExitCode {
  kExitSuccess = 0,
  kExitInputOutput = 1,  // an input could not be read or an output could not be written
  kExitUsage = 2,        // bad usage or a value out of range
  kExitNothingToTry = 3, // compose found no MiniPic it could try
};

// Prints "quiltora-cli: <message>" and a newline on stderr; returns code.
int reportError(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints one line on stderr unless the tool runs quietly.
void reportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setQuiet(bool quiet);
bool isQuiet();
