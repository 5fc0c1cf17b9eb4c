// The MiniPic name check and the picture choosers' filters, made from the codec table.
#include "database/picture_extensions.h"

#include <cctype>
#include <cstring>
#include <string>

#include "imagefile/codecs.h"

namespace {

// Import asks for the same two things as hasPictureExtension, so its chooser offers only types the
// import accepts.
bool shown(const CodecRow& row, PictureChooser use) {
  return row.reader != nullptr && (use == PictureChooser::Target || row.miniPic);
}

// Calls each(extension) for the space-separated names of a row.
template <typename Each>
void forEachExtension(const CodecRow& row, Each each) {
  std::string name;
  // The loop tests for the terminator inside, because the last name must be passed on first: "jpg
  // jpe" gives jpg at the space and jpe at the zero. Doubled spaces give no empty name.
  for (const char* p = row.extensions;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!name.empty()) each(name);
      name.clear();
      if (*p == '\0') break;
    } else {
      name += *p;
    }
  }
}

// "*.[jJ][pP][gG]": the extension in any letter case.
std::string anyCasePattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The cast to unsigned char is needed because tolower and toupper are undefined for negative
    // values other than EOF.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A character without case stands bare: jp2 becomes "*.[jJ][pP]2".
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

std::string buildFilter(PictureChooser use) {
  std::string all;
  std::string each;
  for (const CodecRow& row : codecTable()) {
    if (!shown(row, use)) continue;
    std::string plain, patterns;
    forEachExtension(row, [&](const std::string& extension) {
      plain.append(plain.empty() ? "*." : " *.").append(extension);
      if (!patterns.empty()) patterns.push_back(';');
      patterns.append(anyCasePattern(extension));
    });
    if (!all.empty()) all.push_back(';');
    all.append(patterns);
    each.append(row.name).append(" (").append(plain).append(")");
    // Appended as a char, since the string literal "\0" would append nothing.
    each += '\0';
    each += patterns;
    each += '\0';
  }
  std::string filter = "All pictures";
  filter += '\0';
  filter += all;
  filter += '\0';
  filter += each;
  filter += '\0';  // the empty description that ends the filter
  return filter;
}

}  // namespace

bool hasPictureExtension(const char* name) {
  const CodecRow* row = findCodec(name);
  return row != nullptr && row->reader != nullptr && row->miniPic;
}

const char* pictureChooserFilter(PictureChooser use) {
  // Both filters are built on the first call, whichever is asked for. The text holds zeros inside,
  // so a reader must go on to the empty description rather than stop at the first zero.
  static const std::string target = buildFilter(PictureChooser::Target);
  static const std::string import = buildFilter(PictureChooser::Import);
  return (use == PictureChooser::Target ? target : import).c_str();
}
