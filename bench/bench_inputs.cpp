// The benchmarks' generated MiniPics, their runs' folder and target, and a run's inputs.
#include "bench/bench_inputs.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "database/minipic_import.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/picture_builders.h"

MiniPic* structuredMiniPic(int n, bool landscape, const char* nameFormat) {
  // For n = 25 the long side is 120 + 3 = 123, the short side 90 + 4 = 94 and the seed 26. Sizes
  // repeat every 77 values of n, but the seed still differs.
  const int longSide = 120 + n % 11, shortSide = 90 + n % 7;
  const auto seed = static_cast<unsigned>(n + 1);
  PixelImage* picture =
      landscape ? makeStructuredPicture(longSide, shortSide, seed) : makeStructuredPicture(shortSide, longSide, seed);
  MiniPic* miniPic = picture ? newMiniPic() : nullptr;
  if (miniPic == nullptr) {
    freePicture(picture);
    return nullptr;
  }
  std::snprintf(miniPic->name, kNameBytes, nameFormat, n);
  miniPic->landscape = landscape ? 1 : 0;
  const bool filled = fillMiniPicLevels(picture, miniPic);
  // Freed before the result is looked at, so that both outcomes release the picture.
  freePicture(picture);
  if (!filled) {
    releaseMiniPic(miniPic);
    return nullptr;
  }
  return miniPic;
}

std::string makeRunFolder(const char* name) {
  std::string pattern = std::string("/tmp/quiltora-") + name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on pattern holds the folder's real name.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  PixelImage* target = makeStructuredPicture(640, 480, 12345);
  const bool saved = target != nullptr && savePicture(target, targetIn(pattern).c_str()) == SaveResult::Written;
  freePicture(target);
  if (saved) return pattern;
  std::error_code ignored;
  // An empty result gives the caller no name to clean up, so the half-made folder goes here; the
  // error_code form keeps a failed removal from throwing.
  std::filesystem::remove_all(pattern, ignored);
  return "";
}

std::string targetIn(const std::string& folder) { return folder + "/target.bmp"; }

RunInputs runInputs(const MiniPicDatabase& database, const std::string& targetPath, const std::string& result,
                    const CompositionSettings& settings, Generator& generator, WorkerPool& pool) {
  RunInputs in;
  in.database = &database;
  // Borrowed, as are the database, generator and pool below: all must stay alive and the strings
  // unchanged while the inputs are used.
  in.targetPath = targetPath.c_str();
  in.targetName = "target.bmp";
  in.resultName = result.c_str();
  in.settings = settings;
  in.generator = &generator;
  in.pool = &pool;
  return in;
}
