// One-line messages of the batch tool on stderr, and its exit codes.
#pragma once

#include <string>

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

// Both print a message on a terminal with its control bytes escaped (escapeControls): names
// of files and MiniPics are whatever bytes their makers chose, and a terminal takes some of
// those as commands (a new window title, a cleared screen). Elsewhere the bytes go as they are.

// text with every control byte written as \xHH: the C0 controls, DEL and the C1 controls
// (U+0080 to U+009F in UTF-8, and bytes 0x80 to 0x9F that are no part of a UTF-8 character),
// so that what is printed stays on its line and tells the terminal nothing. Every other
// byte, UTF-8 or not, stays as it is.
std::string escapeControls(const char* text);
