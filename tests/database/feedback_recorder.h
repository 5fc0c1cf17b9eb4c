// Records what the engine tells, one line per event: "status:<text>", and "opened", "loaded"
// and "edited" for the database changes.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "common/engine_events.h"

// Keeps one ordered log of the engine's callbacks, so tests can compare exact sequences or count
// lines. The log is static because the callbacks capture nothing and ignore their context pointer;
// install() empties it before registering them.
struct FeedbackRecorder {
  static inline std::vector<std::string> events;

  static void install() {
    events.clear();
    EngineEvents table;
    table.status = [](void*, const char* text) { events.push_back(std::string("status:") + text); };
    table.databaseChanged = [](void*, const MiniPicDatabase&, DatabaseChange change) {
      events.push_back(change == DatabaseChange::Opened   ? "opened"
                       : change == DatabaseChange::Loaded ? "loaded"
                                                          : "edited");
    };
    installEngineEvents(table);
  }
  static long countOf(const std::string& event) { return std::count(events.begin(), events.end(), event); }
  static long countStartingWith(const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }
};
