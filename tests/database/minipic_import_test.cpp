// Importing one picture file: the name rule, the status texts, orientation, the five levels
// and the list order.
#include <gtest/gtest.h>

#include <cstring>

#include "database/minipic_import.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Sends single picture files through importPictureFile and checks the result code, the exact
// feedback events and the record placed at the head of the list. The helper takes title and file
// apart, so a test can pair a readable file with a name that is refused. Within a test the list
// and the event log both keep growing, so tests that compare whole logs after several imports
// clear the log before each one.
class MiniPicImport : public ::testing::Test {
 protected:
  void SetUp() override {
    installAlignedHooks();
    // The log is static and outlives the fixture, so it has to be emptied for each test.
    FeedbackRecorder::install();
  }
  ImportResult import(const std::string& title, const std::string& file) {
    return importPictureFile(db, title.c_str(), dir.file(file).c_str());
  }
  TempDir dir;
  MiniPicDatabase db;
};

TEST_F(MiniPicImport, TheNameIsLowerCasedAndTheStatusTextsUseIt) {
  dir.write("picture.bmp", detailedBmp(8, 6));
  // The path picks the reader; the title only names the MiniPic.
  EXPECT_EQ(import("Holiday.JPG", "picture.bmp"), ImportResult::Imported);
  ASSERT_EQ(db.count, 1);
  EXPECT_STREQ(db.head->name, "holiday.jpg");
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"status:Loading: holiday.jpg", "status:Resizing: holiday.jpg"}));
  // Only ASCII capitals change.
  EXPECT_EQ(import("\xC3\x84PFEL-\xC3\x84.BMP", "picture.bmp"), ImportResult::Imported);
  // The bytes C3 84 are Ä in UTF-8 and come through unchanged, while PFEL and BMP are lowered.
  EXPECT_STREQ(db.head->name, "\xC3\x84pfel-\xC3\x84.bmp");
}

TEST_F(MiniPicImport, NamesWithoutAnEnabledExtensionAreSkipped) {
  dir.write("scanbmp", detailedBmp(4, 4));
  dir.write("picture.bmp", detailedBmp(4, 4));
  EXPECT_EQ(import("scanbmp", "scanbmp"), ImportResult::Imported);  // no dot needed
  // The file behind these names is a readable bitmap, so the refusal can come only from the name.
  // "ab" is also shorter than a three-letter extension.
  for (const char* name : {"ab", "notes.txt", "Anim.GIF", ".", ".."}) {
    FeedbackRecorder::events.clear();
    EXPECT_EQ(import(name, "picture.bmp"), ImportResult::Skipped) << name;
    std::string lower = name;
    lowerCaseAscii(lower.data());
    EXPECT_EQ(FeedbackRecorder::events, std::vector<std::string>{"status:Skipping: " + lower});
  }
  EXPECT_EQ(db.count, 1);
}

TEST_F(MiniPicImport, AFileThatDoesNotReadLeavesTheLoadingText) {
  dir.write("broken.bmp", std::string("BM but nothing more"));
  for (const char* file : {"broken.bmp", "missing.bmp"}) {
    FeedbackRecorder::events.clear();
    EXPECT_EQ(import(file, file), ImportResult::Unreadable) << file;
    // No "Resizing" text follows, so reading failed before any level was made.
    EXPECT_EQ(FeedbackRecorder::events, std::vector<std::string>{std::string("status:Loading: ") + file});
  }
  EXPECT_EQ(db.count, 0);
  EXPECT_EQ(db.head, nullptr);
}

TEST_F(MiniPicImport, OnlyStrictlyWiderPicturesAreLandscape) {
  struct Case {
    int width, height;
    // 64 x 64 and 65 x 64 sit on either side of the boundary: a square counts as portrait, one
    // more column makes it landscape.
    std::int32_t landscape;
  } cases[] = {{64, 64, 0}, {65, 64, 1}, {100, 400, 0}, {640, 240, 1}, {1, 1, 0}};
  for (const Case& c : cases) {
    dir.write("p.bmp", detailedBmp(c.width, c.height));
    ASSERT_EQ(import("p.bmp", "p.bmp"), ImportResult::Imported);
    EXPECT_EQ(db.head->landscape, c.landscape) << c.width << " x " << c.height;
  }
}

TEST_F(MiniPicImport, EveryLevelIsABoxAverageFillOfThePictureItself) {
  for (const auto& [width, height] : {std::pair{100, 400}, std::pair{97, 61}}) {
    dir.write("p.bmp", detailedBmp(width, height, width));
    ASSERT_EQ(import("p.bmp", "p.bmp"), ImportResult::Imported);
    PixelImage* source = loadPicture(dir.file("p.bmp").c_str());
    ASSERT_NE(source, nullptr);
    for (int level = 0; level < kLevelCount; ++level) {
      const int w = levelWidth(*db.head, level), h = levelHeight(*db.head, level);
      // Each expected level is resampled from the full picture, so a level built from the next
      // larger one would not match byte for byte.
      PixelImage* expected = resamplePicture(source, w, h, ResampleFilter::BoxAverage, ResampleAspect::Fill);
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(std::memcmp(levelPixels(*db.head, level), expected->pixels, std::size_t(w) * h * 4), 0)
          << width << " x " << height << " level " << level;
      freePicture(expected);
    }
    freePicture(source);
  }
  // The portrait one's smallest level is 3 x 4.
  EXPECT_EQ(levelWidth(*db.head->next, 4), 3);
  EXPECT_EQ(levelHeight(*db.head->next, 4), 4);
}

TEST_F(MiniPicImport, FillCutsTheOverflowEquallyFromBothSides) {
  // 640 x 240 into 64 x 48: factor 0.2, so columns 160 to 479 fill the level.
  dir.write("wide.bmp", bmpFile(640, 240, [](int x, int) {
              // Fill takes the larger of 64/640 = 0.1 and 48/240 = 0.2. At 0.2 the level covers
              // 64/0.2 = 320 source columns, leaving 160 to cut on each side, exactly the red and
              // the blue strip. An uneven cut would bring one of them into an edge column.
              return x < 160 ? Rgb{255, 0, 0} : x < 480 ? Rgb{0, 200, 0} : Rgb{0, 0, 255};
            }));
  ASSERT_EQ(import("wide.bmp", "wide.bmp"), ImportResult::Imported);
  const std::uint8_t* level0 = levelPixels(*db.head, 0);
  for (int i = 0; i < 64 * 48; ++i) {
    ASSERT_EQ(level0[4 * i + 0], 0) << i;
    ASSERT_EQ(level0[4 * i + 1], 200) << i;
    ASSERT_EQ(level0[4 * i + 2], 0) << i;
  }
}

TEST_F(MiniPicImport, NewMiniPicsGoInFrontAndLongNamesKeepSixtyThreeCharacters) {
  dir.write("p.bmp", detailedBmp(5, 3));
  const std::string longName = std::string(70, 'n') + ".bmp";
  for (const std::string& name : {std::string("one.bmp"), std::string("two.bmp"), longName})
    ASSERT_EQ(import(name, "p.bmp"), ImportResult::Imported);
  EXPECT_EQ(db.count, 3);
  // The long title has 74 bytes; the cut at 63 drops its extension too, yet it was imported and
  // the status text still shows it whole.
  EXPECT_EQ(listNames(db), (std::vector<std::string>{std::string(63, 'n'), "two.bmp", "one.bmp"}));
  EXPECT_EQ(FeedbackRecorder::events.back(), "status:Resizing: " + longName);
}

// The cut at 63 bytes never leaves half a UTF-8 character in the name; a name it does not
// split keeps exactly the 63 bytes it always kept. Names are matched whole (remove), so a
// stray lead byte would also keep the MiniPic from ever being named again.
TEST_F(MiniPicImport, ALongNameIsCutOnACharacterBoundary) {
  dir.write("p.bmp", detailedBmp(5, 3));
  const std::string e = "\xc3\xa9";  // é, two bytes
  // A 63-byte cut would split é in the first case (bytes 62 and 63) and the three-byte € in the
  // fourth (61 to 63), so the whole character goes. In the second and third the character ends
  // exactly at byte 63 and stays. In the last, "t" follows E9 and is no continuation byte, so
  // nothing is split.
  struct Case {
    std::string title;
    std::string name;
  } cases[] = {
      {std::string(62, 'a') + e + ".bmp", std::string(62, 'a')},
      {std::string(61, 'a') + e + "x.bmp", std::string(61, 'a') + e},
      {std::string(60, 'a') + "\xe2\x82\xac.bmp", std::string(60, 'a') + "\xe2\x82\xac"},
      {std::string(61, 'a') + "\xe2\x82\xac.bmp", std::string(61, 'a')},
      {std::string(62, 'a') + "\xe9t\xe9.bmp", std::string(62, 'a') + "\xe9"},  // not UTF-8: as before
  };
  for (const Case& c : cases) {
    MiniPicDatabase one;
    ASSERT_EQ(importPictureFile(one, c.title.c_str(), dir.file("p.bmp").c_str()), ImportResult::Imported);
    EXPECT_EQ(std::string(one.head->name), c.name) << ::testing::PrintToString(c.title);
    // Everything from the terminator to the end of the field must be zero, so no bytes of the cut
    // title linger behind the name.
    for (std::size_t i = c.name.size(); i < kNameBytes; ++i) EXPECT_EQ(one.head->name[i], '\0');
  }
}

}  // namespace
