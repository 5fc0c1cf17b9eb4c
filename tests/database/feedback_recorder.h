// Records what the engine shows, as one line per event: "status:<text>", "clearPreview",
// "redrawGrid", "resetGridTopRow", "resetScrollPositions".
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "common/feedback.h"

struct FeedbackRecorder {
  static inline std::vector<std::string> events;

  static void install() {
    events.clear();
    FeedbackHooks hooks;
    hooks.setStatus = [](const char* text) { events.push_back(std::string("status:") + text); };
    hooks.clearPreview = [] { events.push_back("clearPreview"); };
    hooks.redrawGrid = [] { events.push_back("redrawGrid"); };
    hooks.resetGridTopRow = [] { events.push_back("resetGridTopRow"); };
    hooks.resetScrollPositions = [] { events.push_back("resetScrollPositions"); };
    setFeedbackHooks(hooks);
  }
  static long countOf(const std::string& event) {
    return std::count(events.begin(), events.end(), event);
  }
  static long countStartingWith(const std::string& prefix) {
    return std::count_if(events.begin(), events.end(),
                         [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }
};
