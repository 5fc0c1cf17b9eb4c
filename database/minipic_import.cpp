/*
 * Splits an import in two: prepareImport reads and resamples a file into a PreparedImport, and
 * finishImport shows the texts and links the result. importPictureFile runs both in turn, while
 * parallel_import.cpp runs the first half on workers. Failures travel between the halves as the
 * two flags and a null miniPic.
 */
#include "database/minipic_import.h"

#include <cstring>

#include "common/engine_events.h"
#include "common/text_copy.h"
#include "database/picture_extensions.h"
#include "imagefile/pixel_image.h"
#include "resample/resample.h"

void cutMiniPicName(char* name, const char* text) { copyWholeCharacters(name, kNameBytes, text); }

void lowerCaseAscii(char* text) {
  for (; *text != '\0'; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

// On false the levels already copied stay in miniPic, so the caller has to release it.
bool fillMiniPicLevels(const PixelImage* picture, MiniPic* miniPic) {
  for (int level = 0; level < kLevelCount; ++level) {
    const int width = levelWidth(*miniPic, level);
    const int height = levelHeight(*miniPic, level);
    PixelImage* reduced = resamplePicture(picture, width, height, ResampleFilter::BoxAverage, ResampleAspect::Fill);
    // The copy below takes width * height * 4 bytes, so a result of another size could overrun the
    // level or the source. Level 0 in landscape is 64 * 48 * 4 = 12288 bytes, exactly where level
    // 1 begins.
    if (reduced == nullptr || reduced->width != width || reduced->height != height || reduced->pixels == nullptr) {
      freePicture(reduced);
      return false;
    }
    std::memcpy(levelPixels(*miniPic, level), reduced->pixels,
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    freePicture(reduced);
  }
  return true;
}

PreparedImport prepareImport(const char* fileTitle, const char* path) {
  PreparedImport prepared;
  copyText(prepared.name, sizeof prepared.name, fileTitle);
  lowerCaseAscii(prepared.name);
  prepared.accepted = hasPictureExtension(prepared.name);
  if (!prepared.accepted) return prepared;
  PixelImage* picture = loadPicture(path);
  if (picture == nullptr) return prepared;
  MiniPic* miniPic = newMiniPic();
  // loaded is still false here, so running out of memory ends as Unreadable, without the
  // "Resizing" text.
  if (miniPic == nullptr) {
    freePicture(picture);
    return prepared;
  }
  prepared.loaded = true;
  // Longer names keep their first 63 bytes, less a UTF-8 character the cut would split;
  // the rest of the field stays zero.
  cutMiniPicName(miniPic->name, prepared.name);
  // A square picture counts as portrait: 100 by 100 gives 0 and a first level of 48 by 64.
  miniPic->landscape = picture->width > picture->height ? 1 : 0;
  if (fillMiniPicLevels(picture, miniPic)) prepared.miniPic = miniPic;
  else releaseMiniPic(miniPic);
  freePicture(picture);
  return prepared;
}

ImportResult finishImport(MiniPicDatabase& database, PreparedImport& prepared) {
  if (!prepared.accepted) {
    emitStatusf("Skipping: %s", prepared.name);
    return ImportResult::Skipped;
  }
  emitStatusf("Loading: %s", prepared.name);
  if (!prepared.loaded) return ImportResult::Unreadable;
  emitStatusf("Resizing: %s", prepared.name);
  MiniPic* miniPic = prepared.miniPic;
  // Ownership leaves prepared here, so a later discardPreparedImport cannot release a MiniPic that
  // the list holds.
  prepared.miniPic = nullptr;
  if (miniPic == nullptr) return ImportResult::Unreadable;
  // Linked only once complete, so a failed resampling leaves the database as it was.
  linkAtHead(database, miniPic);
  return ImportResult::Imported;
}

void discardPreparedImport(PreparedImport& prepared) {
  releaseMiniPic(prepared.miniPic);
  prepared.miniPic = nullptr;
}

ImportResult importPictureFile(MiniPicDatabase& database, const char* fileTitle, const char* path) {
  PreparedImport prepared = prepareImport(fileTitle, path);
  return finishImport(database, prepared);
}
