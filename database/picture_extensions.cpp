#include "database/picture_extensions.h"

#include <cstring>

const PictureExtension kPictureExtensionTable[kPictureExtensionCount] = {
    {"bmp", true}, {"gif", false}, {"jpg", true}, {"pcx", true},
    {"png", false}, {"ppm", false}, {"tga", false},
};

bool hasPictureExtension(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n < 3) return false;
  for (const PictureExtension& row : kPictureExtensionTable)
    if (row.enabled && std::memcmp(name + n - 3, row.extension, 3) == 0) return true;
  return false;
}

void buildPictureFilter(char filter[256]) {
  std::memset(filter, 0, 256);
  std::size_t at = 0;
  auto append = [&](const char* text) {
    const std::size_t n = std::strlen(text);
    if (at + n < 255) {  // always leaves room for the final zero
      std::memcpy(filter + at, text, n);
      at += n;
    }
  };
  append("Pictures (");
  bool first = true;
  for (const PictureExtension& row : kPictureExtensionTable) {
    if (!row.enabled) continue;
    if (!first) append("/");
    append(row.extension);
    first = false;
  }
  append(")");
  ++at;  // the description's terminating zero
  first = true;
  for (const PictureExtension& row : kPictureExtensionTable) {
    if (!row.enabled) continue;
    if (!first) append(";");
    append("*.");
    append(row.extension);
    first = false;
  }
  // The pattern's zero and the filter's closing zero are already there.
}
