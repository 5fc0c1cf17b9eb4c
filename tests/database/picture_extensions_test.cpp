// Which names may become MiniPics, and the picture choosers' filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/picture_extensions.h"

namespace {

TEST(PictureExtensions, OnlyEnabledExtensionsAtTheVeryEndPass) {
  const std::pair<const char*, bool> cases[] = {
      {"holiday.jpg", true}, {"scanbmp", true},  {"bmp", true},       {"a.pcx", true},
      {"ab", false},         {"", false},        {"notes.txt", false}, {"anim.gif", false},
      {"x.png", false},      {"x.ppm", false},   {"x.tga", false},     {"x.bmp.txt", false},
      {"x.BMP", false},  // callers lower-case first
  };
  for (const auto& [name, accepted] : cases) EXPECT_EQ(hasPictureExtension(name), accepted) << name;
}

TEST(PictureExtensions, FilterIsDescriptionThenPatternThenTwoZeros) {
  char filter[256];
  std::memset(filter, 'x', sizeof filter);
  buildPictureFilter(filter);
  const std::string expected("Pictures (bmp/jpg/pcx)\0*.bmp;*.jpg;*.pcx\0", 41);
  EXPECT_EQ(std::string(filter, expected.size()), expected);
  for (std::size_t i = expected.size(); i < sizeof filter; ++i) EXPECT_EQ(filter[i], '\0') << i;
}

}  // namespace
