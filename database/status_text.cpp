/*
 * Formats into a buffer on the stack, then hands that to showStatus.
 */
#include "database/status_text.h"

#include <cstdio>

#include "common/feedback.h"

void showStatusWith(const char* format, const char* text) {
  char statusText[512];
  std::snprintf(statusText, sizeof statusText, format, text);
  showStatus(statusText);
}
