#include "shell/status_line.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "resources/panel_template.h"

namespace {
char buffer[kStatusTextBytes];
}

char* statusText() { return buffer; }

void setStatus(const char* text) { platformSetText(kStatusLine, text); }

void showStatusFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  setStatus(buffer);
}
