// Which names may become MiniPics, and the picture choosers' filters.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/picture_extensions.h"

namespace {

TEST(PictureExtensions, NamesTheCodecTableReadsAsMiniPicTypesPass) {
  const std::pair<const char*, bool> cases[] = {
      // The three-letter rows, as always: no dot needed, at the very end.
      {"holiday.jpg", true},
      {"scanbmp", true},
      {"bmp", true},
      {"a.pcx", true},
      {"ab", false},
      {"", false},
      {"notes.txt", false},
      {"x.bmp.txt", false},
      {"anim.gif", false},  // GIF is read, but never becomes a MiniPic
      // Rows with readers now.
      {"x.png", true},
      {"x.ppm", true},
      {"x.tga", true},
      // The text after the last dot.
      {"x.jpeg", true},
      {"x.jpe", true},
      {"x.tif", true},
      {"x.tiff", true},
      {"x.webp", true},
      {"x.heic", true},
      {"x.heif", true},
      {"x.avif", true},
      {"x.pgm", true},
      {"x.pbm", true},
      {"x.pnm", true},
      {"scantif", false},
      {"x.tiff.txt", false},
      {"x.", false},
      {"x.BMP", true},  // callers lower-case first; the table ignores case anyway
  };
  for (const auto& [name, accepted] : cases) EXPECT_EQ(hasPictureExtension(name), accepted) << name;
}

// The description and pattern pairs of a filter.
std::vector<std::pair<std::string, std::string>> pairsOf(const char* filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* p = filter; *p != '\0';) {
    std::string description = p;
    p += description.size() + 1;
    std::string pattern = p;
    p += pattern.size() + 1;
    pairs.push_back({description, pattern});
  }
  return pairs;
}

// True when one of the ';'-separated patterns matches name as the toolkit's chooser
// matches it (fnmatch, letter case counted).
bool matches(const std::string& patterns, const char* name) {
  std::size_t at = 0;
  while (at <= patterns.size()) {
    const std::size_t end = patterns.find(';', at);
    const std::string one = patterns.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (fnmatch(one.c_str(), name, 0) == 0) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

TEST(PictureExtensions, AllPicturesComesFirstAndMatchesAnyLetterCase) {
  for (PictureChooser use : {PictureChooser::Target, PictureChooser::Import}) {
    const auto pairs = pairsOf(pictureChooserFilter(use));
    ASSERT_GE(pairs.size(), 11u);  // All pictures and ten types or more
    EXPECT_EQ(pairs[0].first, "All pictures");
    const std::string& all = pairs[0].second;
    for (const char* name : {"IMG_0001.JPG", "img_0001.jpg", "Scan.Tiff", "x.HEIC", "x.avif", "x.Png", "x.WEBP",
                             "x.pbm", "x.TGA", "x.jpeg", "x.bmp", "x.pcx"})
      EXPECT_TRUE(matches(all, name)) << name;
    for (const char* name : {"notes.txt", "x.jpgx", "x.qdb"}) EXPECT_FALSE(matches(all, name)) << name;
    EXPECT_EQ(matches(all, "anim.GIF"), use == PictureChooser::Target);
    // Every type's own entry matches what All pictures matches for it.
    bool sawJpeg = false;
    for (std::size_t i = 1; i < pairs.size(); ++i)
      if (pairs[i].first == "JPEG (*.jpg *.jpeg *.jpe)") {
        sawJpeg = true;
        EXPECT_TRUE(matches(pairs[i].second, "IMG_0001.JPG"));
        EXPECT_TRUE(matches(pairs[i].second, "x.Jpe"));
        EXPECT_FALSE(matches(pairs[i].second, "x.png"));
      }
    EXPECT_TRUE(sawJpeg);
  }
}

}  // namespace
