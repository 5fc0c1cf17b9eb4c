#include "cli/cli_messages.h"

#include <cstdarg>
#include <cstdio>

int reportError(int code, const char* format, ...) {
  std::fputs("quiltora-cli: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return code;
}

void reportLine(const CliContext& context, const char* format, ...) {
  if (context.quiet) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}
