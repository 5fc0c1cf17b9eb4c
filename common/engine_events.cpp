#include "common/engine_events.h"

#include <cstdarg>
#include <cstdio>

namespace {
// The one installed table: set by each program at start, and by tests.
EngineEvents installed;
// Set on a thread whose events are dropped (MutedEvents); it never reads the table.
thread_local bool muted = false;
}  // namespace

MutedEvents::MutedEvents() : before_(muted) { muted = true; }
MutedEvents::~MutedEvents() { muted = before_; }

void installEngineEvents(const EngineEvents& events) { installed = events; }

void emitStatus(const char* text) {
  if (!muted && installed.status) installed.status(installed.context, text);
}

void emitStatusf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emitStatus(text);
}

void emitPictureChanged(const PictureChange& change) {
  if (!muted && installed.pictureChanged) installed.pictureChanged(installed.context, change);
}

void emitDatabaseChanged(const MiniPicDatabase& database, DatabaseChange change) {
  if (!muted && installed.databaseChanged) installed.databaseChanged(installed.context, database, change);
}

bool emitAskYesNo(const char* caption, const char* text) {
  return !muted && installed.askYesNo ? installed.askYesNo(installed.context, caption, text) : false;
}

void emitProgress(const RunProgress& progress) {
  if (!muted && installed.progress) installed.progress(installed.context, progress);
}
