// Fixed-size texts: a cut never splits a UTF-8 character, and leaves every other text as the
// plain cut does.
#include <gtest/gtest.h>

#include <string>

#include "common/text_copy.h"

namespace {

std::string copied(const std::string& text, std::size_t size) {
  std::string out(size, '?');
  copyWholeCharacters(out.data(), size, text.c_str());
  return out.c_str();
}

std::string plain(const std::string& text, std::size_t size) {
  std::string out(size, '?');
  copyText(out.data(), size, text.c_str());
  return out.c_str();
}

TEST(CopyWholeCharacters, ACharacterTheCutWouldSplitIsLeftOutWhole) {
  const std::string a62(62, 'a'), a61(61, 'a'), a60(60, 'a');
  struct Case {
    const char* why;
    std::string text;
    std::string expected;  // in 64 bytes: at most 63 kept
  } cases[] = {
      {"é (2 bytes) at 62 and 63", a62 + "\xc3\xa9.bmp", a62},
      {"é ends at 63: kept", a61 + "\xc3\xa9x.bmp", a61 + "\xc3\xa9"},
      {"€ (3 bytes) from 61 to 63", a61 + "\xe2\x82\xac.jpg", a61},
      {"€ from 62 to 64", a62 + "\xe2\x82\xac.jpg", a62},
      {"an emoji (4 bytes) from 60 to 63", a60 + "\xf0\x9f\x98\x80.jpg", a60},
      {"an emoji ending at 63: kept", std::string(59, 'a') + "\xf0\x9f\x98\x80.jpg",
       std::string(59, 'a') + "\xf0\x9f\x98\x80"},
      {"short names are whole", "\xc3\xa9t\xc3\xa9.jpg", "\xc3\xa9t\xc3\xa9.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(copied(c.text, 64), c.expected) << c.why;
}

// Bytes that are no UTF-8 character at the cut (Latin-1 letters, stray continuation bytes,
// a lead byte without its continuations) are cut exactly as before.
TEST(CopyWholeCharacters, TextThatSplitsNoCharacterIsCutAsBefore) {
  const std::string a62(62, 'a');
  for (const std::string& text : {std::string(100, 'x'),
                                  a62 + "\xe9"
                                        "t\xe9.jpg",
                                  a62 + "\xc3"
                                        "x.jpg",
                                  a62 + "\xa9\xa9\xa9", a62 + "\xc0\x80.jpg", a62 + "\xed\xa0\x80.jpg",
                                  std::string(61, 'a') + "\xe2\x82"
                                                         "x.jpg"})
    EXPECT_EQ(copied(text, 64), plain(text, 64)) << ::testing::PrintToString(text);
  EXPECT_EQ(copied("anything", 1), "");
}

}  // namespace
