#include "shell/database_controls.h"

#include "common/panel_texts.h"
#include "database/database_editing.h"
#include "database/picture_extensions.h"
#include "database/directory_scan.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/grid_view.h"
#include "shell/preview.h"

namespace {

// The database chooser's last choice, for its own next use.
char databaseChooserPath[512];
// Shared by both picture choosers and the directory scan: the path last chosen or formed.
char pictureChooserPath[512];

bool choosePicture(const char* title, FileChoice& choice) {
  FileChooserRequest request;
  request.filter = pictureChooserFilter(PictureChooser::Import);
  request.title = title;
  request.initialName = pictureChooserPath;
  if (!platformChooseFile(request, choice)) return false;
  copyText(pictureChooserPath, sizeof pictureChooserPath, choice.fullPath);
  return true;
}

}  // namespace

void databaseNameEdited() {
  char text[512];
  platformGetText(kDatabaseName, text, sizeof text);
  const bool named = text[0] != '\0';
  for (int id : {kAddDirectory, kAddFile, kRemoveFile}) platformEnable(id, named);
  databaseNameChanged(text);
}

void chooseDatabaseFile() {
  FileChooserRequest request;
  request.filter = "Quiltora Databases\0*.qdb\0";
  request.title = "Quiltora Databases...";
  request.initialName = databaseChooserPath;
  FileChoice choice;
  if (!platformChooseFile(request, choice)) return;
  copyText(databaseChooserPath, sizeof databaseChooserPath, choice.fullPath);
  platformSetText(kDatabaseName, chooseDatabase(choice.fileName));
}

void addOnePictureFile() {
  FileChoice choice;
  if (choosePicture("Graphic File...", choice)) addPictureFile(choice.fileName, choice.fullPath);
}

void addPictureDirectory() {
  FileChoice choice;
  if (choosePicture("Graphic Directory...", choice)) startDirectoryScan(choice.fullPath);
}

void removeSelectedMiniPic() {
  GridState& grid = gridState();
  if (previewState().previewMode != PreviewMode::Grid || grid.selectedMiniPic == nullptr) return;
  // Removing the last MiniPic redraws nothing, so the released one must not stay selected.
  if (removeMiniPic(grid.selectedMiniPic)) grid.selectedMiniPic = nullptr;
}

void scanOneEntry() {
  directoryScanStep();
  copyText(pictureChooserPath, sizeof pictureChooserPath, lastScanPath());
}
