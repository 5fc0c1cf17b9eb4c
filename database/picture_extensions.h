// Which picture files may become MiniPics, and the picture choosers' filters: both come
// from the codec table (imagefile/codecs.h), the one table of picture types.
#pragma once

#include <cstddef>

// True when name chooses a row of the codec table (by its last three characters, or the
// text after its last dot) whose type has a reader and becomes MiniPics. name must already
// be lower-cased (the import lower-cases it); GIF files are never accepted.
bool hasPictureExtension(const char* name);

enum class PictureChooser {
  Target,  // every type that is read
  Import,  // the types that become MiniPics
};

// The chooser's file-type filter: pairs of description and pattern, each zero-terminated,
// ended by an empty description. "All pictures" comes first, with every type's pattern;
// then one pair a type, in table order. Patterns match their extension in any letter case
// ("*.[jJ][pP][gG]" for jpg), as the toolkit's chooser compares names case by case.
// Made once; the text lives for the whole run.
const char* pictureChooserFilter(PictureChooser use);
