#include "database/minipic_import.h"

#include <cstring>

#include "common/panel_texts.h"
#include "database/database_file.h"
#include "database/picture_extensions.h"
#include "database/status_text.h"
#include "imagefile/pixel_image.h"
#include "resample/resample.h"

void lowerCaseAscii(char* text) {
  for (; *text != '\0'; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

ImportResult importPictureFile(MiniPicDatabase& database, const char* fileTitle, const char* path) {
  char name[512];
  copyText(name, sizeof name, fileTitle);
  lowerCaseAscii(name);
  if (!hasPictureExtension(name)) {
    showStatusWith("Skipping: %s", name);
    return ImportResult::Skipped;
  }
  showStatusWith("Loading: %s", name);
  PixelImage* picture = loadPicture(path);
  if (picture == nullptr) return ImportResult::Unreadable;

  MiniPic* miniPic = newMiniPic();
  if (miniPic == nullptr) {
    freePicture(picture);
    return ImportResult::Unreadable;
  }
  // Longer names keep their first 63 characters; the rest of the field stays zero.
  copyText(miniPic->name, kNameBytes, name);
  miniPic->landscape = picture->width > picture->height ? 1 : 0;
  showStatusWith("Resizing: %s", name);

  // Every level is made from the loaded picture itself, never from the level before.
  for (int level = 0; level < kLevelCount; ++level) {
    const int width = levelWidth(*miniPic, level);
    const int height = levelHeight(*miniPic, level);
    PixelImage* reduced = resamplePicture(picture, width, height, BoxAverage, AspectFill);
    if (reduced == nullptr || reduced->width != width || reduced->height != height ||
        reduced->pixels == nullptr) {
      freePicture(reduced);
      releaseMiniPic(miniPic);
      freePicture(picture);
      return ImportResult::Unreadable;
    }
    std::memcpy(levelPixels(*miniPic, level), reduced->pixels,
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    freePicture(reduced);
  }
  freePicture(picture);

  // Linked only once complete, so a failed resampling leaves the database as it was.
  miniPic->prev = nullptr;
  miniPic->next = database.head;
  if (database.head != nullptr) database.head->prev = miniPic;
  database.head = miniPic;
  ++database.count;
  return ImportResult::Imported;
}
