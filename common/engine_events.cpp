/*
 * Passes the engine's events to one process-wide table of function pointers, testing each entry
 * for null and handing it the table's context. Installing replaces the whole table, so an entry
 * left null in the new one goes silent even if the old one had it.
 */
#include "common/engine_events.h"

#include <cstdarg>
#include <cstdio>

namespace {
// The one installed table: set by each program at start, and by tests.
EngineEvents installed;
}  // namespace

void installEngineEvents(const EngineEvents& events) { installed = events; }

void emitStatus(const char* text) {
  if (installed.status) installed.status(installed.context, text);
}

// The text is formatted into a local buffer that is gone on return, so a listener that keeps it
// must copy it.
void emitStatusf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emitStatus(text);
}

void emitPictureChanged(const PictureChange& change) {
  if (installed.pictureChanged) installed.pictureChanged(installed.context, change);
}

bool picturesWatched() { return installed.pictureChanged != nullptr; }

void emitDatabaseChanged(const MiniPicDatabase& database, DatabaseChange change) {
  if (installed.databaseChanged) installed.databaseChanged(installed.context, database, change);
}

bool emitAskYesNo(const char* caption, const char* text) {
  return installed.askYesNo ? installed.askYesNo(installed.context, caption, text) : false;
}

void emitProgress(const RunProgress& progress) {
  if (installed.progress) installed.progress(installed.context, progress);
}
