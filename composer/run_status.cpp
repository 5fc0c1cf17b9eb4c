/*
 * Formats printf-style arguments and passes the text to showStatus.
 */
#include "composer/run_status.h"

#include <cstdarg>
#include <cstdio>

#include "common/feedback.h"

void showRunStatus(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Keeps at most 511 characters, plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  showStatus(text);
}
