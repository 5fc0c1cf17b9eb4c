// Small fixtures for the database tests: MiniPics with recognisable bytes, the list as names,
// and a working directory of the test's own (database names open files there).
#pragma once

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/database_file.h"
#include "database/minipic.h"

// A MiniPic whose level bytes are (seed + i) mod 256, not linked anywhere.
inline MiniPic* makeMiniPic(const char* name, std::int32_t landscape, unsigned seed) {
  MiniPic* m = newMiniPic();
  m->landscape = landscape;
  std::strncpy(m->name, name, sizeof m->name - 1);
  for (std::size_t i = 0; i < kLevelsBytes; ++i) m->levels[i] = static_cast<std::uint8_t>(seed + i);
  return m;
}

// The names from head along next; also checks that every prev link points back.
inline std::vector<std::string> listNames(const MiniPicDatabase& database) {
  std::vector<std::string> names;
  const MiniPic* before = nullptr;
  for (const MiniPic* m = database.head; m; m = m->next) {
    names.push_back(m->prev == before ? m->name : std::string("BROKEN-LINK:") + m->name);
    before = m;
  }
  return names;
}

// Runs the test inside dir, and returns to the old working directory afterwards.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) old_ = buffer;
    if (chdir(dir.c_str()) != 0) old_.clear();
  }
  ~WorkingDirectory() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) {
    }
  }

 private:
  std::string old_;
};
