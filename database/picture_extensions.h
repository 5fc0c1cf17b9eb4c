// Which picture files may become MiniPics, and the picture choosers' filter built from it.
#pragma once

#include <cstddef>

struct PictureExtension {
  char extension[4];  // three lower-case letters, no dot
  bool enabled;
};

constexpr int kPictureExtensionCount = 7;
extern const PictureExtension kPictureExtensionTable[kPictureExtensionCount];

// True when name ends with the three letters of an enabled row (no dot needed; names shorter
// than three characters never pass). name must already be lower-cased.
bool hasPictureExtension(const char* name);

// Fills the 256-byte filter: "Pictures (bmp/jpg/pcx)", a zero, "*.bmp;*.jpg;*.pcx", two zeros.
void buildPictureFilter(char filter[256]);
