#include "cli/cli_messages.h"

#include <cstdarg>
#include <cstdio>

namespace {
bool quietMode = false;
}

int reportError(int code, const char* format, ...) {
  std::fputs("quiltora-cli: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return code;
}

void reportLine(const char* format, ...) {
  if (quietMode) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void setQuiet(bool quiet) { quietMode = quiet; }
bool isQuiet() { return quietMode; }
