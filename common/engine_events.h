// What the engine tells whoever drives it. The engine never knows who is listening: the
// desktop program turns the events into work of its own window, the batch tool prints them,
// tests record them. One table is installed for the process; every entry is optional, and a
// missing one does nothing (askYesNo then answers no).
//
// Events come on the thread that called into the engine, never on a worker.
#pragma once

#include <cstdint>

struct PixelImage;
struct MiniPicDatabase;

// A picture the engine made was shown anew or had rows changed.
struct PictureChange {
  // The picture; it stays valid until the next PictureChange with newPicture set, or until
  // its owner (a CompositionRun) releases it.
  const PixelImage* picture = nullptr;
  bool newPicture = false;    // a new picture to show from its top-left corner
  std::int32_t firstRow = 0;  // the rows that changed, from firstRow
  std::int32_t rowCount = 0;
};

enum class DatabaseChange {
  Opened,  // the database was emptied to be loaded anew; nothing read yet
  Loaded,  // its file's records were read
  Edited,  // an edit (an import, a removal, a scan step) is done, whether or not it changed the list
};

// A generation run's position, after each of its steps.
struct RunProgress {
  std::int32_t pass = 0;  // the pass of the step just done, from 1
  std::int32_t passCount = 0;
  std::int64_t miniPic = 0;          // the MiniPic of the step just done within its pass, from 1
  std::int64_t miniPicsPerPass = 0;  // MiniPics in the database, each offered once per pass
  std::int64_t placements = 0;       // candidates painted since the run started
  bool ended = false;                // the step completed the run
};

struct EngineEvents {
  void* context = nullptr;  // handed back to every entry
  // The status text, replacing the one before; "" clears it.
  void (*status)(void* context, const char* text) = nullptr;
  void (*pictureChanged)(void* context, const PictureChange& change) = nullptr;
  void (*databaseChanged)(void* context, const MiniPicDatabase& database, DatabaseChange change) = nullptr;
  // A question the user answers yes or no.
  bool (*askYesNo)(void* context, const char* caption, const char* text) = nullptr;
  void (*progress)(void* context, const RunProgress& progress) = nullptr;
};

// Installs the table for the whole process (copied). The default table is empty.
void installEngineEvents(const EngineEvents& events);

// The engine's calls into the installed table.
void emitStatus(const char* text);
// format with its arguments, cut to the status line's 511 characters.
void emitStatusf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void emitPictureChanged(const PictureChange& change);
// Whether the installed table takes picture changes: when it does not, nobody looks at a
// picture between its changes, and the engine may leave work on it under way until the
// picture is asked for.
bool picturesWatched();
void emitDatabaseChanged(const MiniPicDatabase& database, DatabaseChange change);
bool emitAskYesNo(const char* caption, const char* text);
void emitProgress(const RunProgress& progress);
