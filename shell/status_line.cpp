/*
 * Puts messages in the window's status line; formatted ones are built in a single shared buffer,
 * so each overwrites the one before.
 */
#include "shell/status_line.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"

void setStatus(const char* text) { platformSetText(kStatusLine, text); }

void showStatusFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* buffer = desktop().statusText;
  std::vsnprintf(buffer, kStatusTextBytes, format, args);
  va_end(args);
  setStatus(buffer);
}
