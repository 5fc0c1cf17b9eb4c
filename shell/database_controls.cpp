#include "shell/database_controls.h"

#include <cstring>
#include <memory>

#include "common/text_copy.h"
#include "database/database_editing.h"
#include "database/database_file.h"
#include "database/picture_extensions.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"
#include "shell/preview.h"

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

const char* openDatabaseName() {
  const MiniPicDatabase* database = desktop().database.get();
  return database != nullptr ? database->name : "";
}

// A new database of that name becomes the open one and is loaded from its file.
void openAndLoad(const char* name) {
  DesktopState& state = desktop();
  state.database = std::make_unique<MiniPicDatabase>(name);
  loadDatabase(*state.database);
}

bool choosePicture(const char* title, FileChoice& choice) {
  ChooserPaths& paths = desktop().choosers;
  FileChooserRequest request;
  request.filter = pictureChooserFilter(PictureChooser::Import);
  request.title = title;
  request.initialName = paths.picture;
  if (!platformChooseFile(request, choice)) return false;
  copyText(paths.picture, sizeof paths.picture, choice.fullPath);
  return true;
}

}  // namespace

void openDatabaseNamed(const char* editText) {
  if (std::strlen(editText) > kLongestNameText) return;
  // ".qdb" always, even when the text ends in it already.
  const std::string candidate = std::string(editText) + ".qdb";
  if (equalIgnoringAsciiCase(candidate.c_str(), openDatabaseName())) return;
  if (desktop().database != nullptr) {
    desktop().database.reset();
    clearPreview();
  }
  openAndLoad(candidate.c_str());
}

std::string nameEditText(const char* chosenFileName) {
  const char* slash = std::strrchr(chosenFileName, '/');
  char text[kDatabaseNameBytes];
  copyText(text, sizeof text, slash != nullptr ? slash + 1 : chosenFileName);
  const std::size_t n = std::strlen(text);
  if (n >= 4) text[n - 4] = '\0';
  return text;
}

void databaseNameEdited() {
  char text[512];
  platformGetText(kDatabaseName, text, sizeof text);
  const bool named = text[0] != '\0';
  for (int id : {kAddDirectory, kAddFile, kRemoveFile}) platformEnable(id, named);
  openDatabaseNamed(text);
}

void chooseDatabaseFile() {
  ChooserPaths& paths = desktop().choosers;
  FileChooserRequest request;
  request.filter = "Quiltora Databases\0*.qdb\0";
  request.title = "Quiltora Databases...";
  request.initialName = paths.database;
  FileChoice choice;
  if (!platformChooseFile(request, choice)) return;
  copyText(paths.database, sizeof paths.database, choice.fullPath);
  // The file's name without its directory is the database name, opened in the working
  // directory.
  const char* slash = std::strrchr(choice.fileName, '/');
  openAndLoad(slash != nullptr ? slash + 1 : choice.fileName);
  platformSetText(kDatabaseName, nameEditText(choice.fileName).c_str());
}

// Both buttons are enabled only once a name is given, so a database is open by the time the
// chooser returns.
void addOnePictureFile() {
  FileChoice choice;
  if (!choosePicture("Graphic File...", choice) || desktop().database == nullptr) return;
  addPictureFile(*desktop().database, choice.fileName, choice.fullPath);
}

void addPictureDirectory() {
  FileChoice choice;
  if (!choosePicture("Graphic Directory...", choice) || desktop().database == nullptr) return;
  desktop().scan.start(choice.fullPath, &desktop().pool);
}

void removeSelectedMiniPic() {
  DesktopState& state = desktop();
  GridState& grid = state.grid;
  if (state.preview.previewMode != PreviewMode::Grid || grid.selectedMiniPic == nullptr || state.database == nullptr)
    return;
  // Removing the last MiniPic redraws nothing, so the released one must not stay selected.
  if (removeMiniPic(*state.database, grid.selectedMiniPic)) grid.selectedMiniPic = nullptr;
}

void scanOneEntry() {
  DesktopState& state = desktop();
  // Nothing to import into: the scan cannot go on.
  if (state.database == nullptr) {
    state.scan.stop();
    return;
  }
  state.scan.step(*state.database, platformTickCount());
  copyText(state.choosers.picture, sizeof state.choosers.picture, state.scan.lastPath().c_str());
}

void finishDirectoryScan() {
  DesktopState& state = desktop();
  if (state.database != nullptr) state.scan.finish(*state.database);
  else state.scan.stop();
}
