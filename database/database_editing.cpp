#include "database/database_editing.h"

#include <cstring>
#include <string>

#include "common/feedback.h"
#include "common/panel_texts.h"
#include "database/database_file.h"
#include "database/minipic_import.h"
#include "database/open_database.h"

namespace {

// Longest Name edit text whose candidate, with ".qdb", fits in the 511-character name.
constexpr std::size_t kLongestNameText = 507;

bool equalIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

void databaseNameChanged(const char* editText) {
  if (std::strlen(editText) > kLongestNameText) return;
  // ".qdb" always, even when the text ends in it already.
  const std::string candidate = std::string(editText) + ".qdb";
  if (equalIgnoringAsciiCase(candidate.c_str(), databaseName())) return;
  setDatabaseName(candidate.c_str());
  if (openDatabase() != nullptr) {
    releaseDatabase();
    feedbackClearPreview();
  }
  loadDatabase(databaseName());
}

const char* chooseDatabase(const char* chosenFileName) {
  const char* slash = std::strrchr(chosenFileName, '/');
  setDatabaseName(slash != nullptr ? slash + 1 : chosenFileName);
  loadDatabase(databaseName());
  static char editText[512];
  copyText(editText, sizeof editText, databaseName());
  const std::size_t n = std::strlen(editText);
  if (n >= 4) editText[n - 4] = '\0';
  return editText;
}

void addPictureFile(const char* fileName, const char* fullPath) {
  MiniPicDatabase* database = openDatabase();
  if (database == nullptr) return;  // the shell enables "+ File" only once a name is given
  importPictureFile(*database, fileName, fullPath);
  feedbackRedrawGrid();
  saveDatabase(*database);
}

bool unlinkMiniPic(MiniPicDatabase& database, MiniPic* miniPic) {
  const MiniPic* found = database.head;
  while (found != nullptr && found != miniPic) found = found->next;
  if (found == nullptr || miniPic == nullptr) return false;
  if (miniPic->prev != nullptr) miniPic->prev->next = miniPic->next;
  else database.head = miniPic->next;
  if (miniPic->next != nullptr) miniPic->next->prev = miniPic->prev;
  releaseMiniPic(miniPic);
  --database.count;
  return true;
}

bool removeMiniPic(MiniPic* selected) {
  MiniPicDatabase* database = openDatabase();
  if (database == nullptr || !unlinkMiniPic(*database, selected)) return false;
  saveDatabase(*database);
  feedbackRedrawGrid();
  return true;
}
