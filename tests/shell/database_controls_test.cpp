// The database controls as the panel drives them: choosers, enabling, the scan in the loop.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "database/directory_scan.h"
#include "shell/engine_wiring.h"
#include "shell_fixture.h"
#include "support/held_threads.h"
#include "support/temp_dir.h"

namespace {

class DatabaseControlsTest : public ShellTestInFolder {
 protected:
  void SetUp() override {
    ShellTestInFolder::SetUp();
    installEngineControls();
    start();
  }
  std::string savedPicture(const std::string& path, int width, int height) {
    PixelImage* p = gradientPicture(width, height);
    EXPECT_EQ(savePicture(p, path.c_str()), SaveResult::Written);
    freePicture(p);
    return path;
  }
  int count() { return desktop().database ? desktop().database->count : -1; }
};

TEST_F(DatabaseControlsTest, NameEditEnablesButtonsAndNamesTheDatabase) {
  for (const char* text : {"h", "ho", "holiday"}) type(kDatabaseName, text);
  EXPECT_STREQ((desktop().database ? desktop().database->name : ""), "holiday.qdb");
  for (int id : {kAddDirectory, kAddFile, kRemoveFile}) EXPECT_TRUE(headless::enabled(id)) << id;
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(dir_.exists("holiday.qdb"));

  type(kDatabaseName, "");
  for (int id : {kAddDirectory, kAddFile, kRemoveFile}) EXPECT_FALSE(headless::enabled(id)) << id;
  EXPECT_STREQ((desktop().database ? desktop().database->name : ""), ".qdb");
  EXPECT_EQ(count(), 0);
}

TEST_F(DatabaseControlsTest, DatabaseChooserSetsTheNameEdit) {
  headless::cancelChooser();
  click(kDatabaseChooser);
  EXPECT_EQ(headless::text(kDatabaseName), "");
  EXPECT_EQ(desktop().database.get(), nullptr);

  headless::answerChooser(dir_.file("holiday.qdb"), "holiday.qdb");
  click(kDatabaseChooser);
  EXPECT_EQ(headless::text(kDatabaseName), "holiday");
  EXPECT_STREQ((desktop().database ? desktop().database->name : ""), "holiday.qdb");
  EXPECT_TRUE(headless::enabled(kAddFile));

  headless::answerChooser(dir_.file("other.dat"), "other.dat");
  click(kDatabaseChooser);
  EXPECT_EQ(headless::text(kDatabaseName), "other");
  EXPECT_STREQ((desktop().database ? desktop().database->name : ""), "other.qdb");

  ASSERT_EQ(headless::choosers().size(), 3u);
  EXPECT_EQ(headless::choosers()[0].title, "Quiltora Databases...");
  EXPECT_EQ(headless::choosers()[0].filter, "Quiltora Databases|*.qdb");
  EXPECT_EQ(headless::choosers()[0].initialName, "");
  EXPECT_EQ(headless::choosers()[2].initialName, dir_.file("holiday.qdb"));
}

TEST_F(DatabaseControlsTest, AddAndRemoveAFile) {
  type(kDatabaseName, "pics");
  const std::string path = savedPicture(dir_.file("one.bmp"), 80, 60);
  headless::answerChooser(path, "one.bmp");
  click(kAddFile);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::Grid);
  EXPECT_TRUE(dir_.exists("pics.qdb"));
  EXPECT_EQ(headless::choosers().back().title, "Graphic File...");
  // The import's chooser lists the types that become MiniPics: no GIF.
  const std::string& filter = headless::choosers().back().filter;
  EXPECT_EQ(filter.rfind("All pictures|*.[bB][mM][pP];*.[jJ][pP][gG];", 0), 0u) << filter;
  EXPECT_EQ(filter.find("GIF"), std::string::npos) << filter;

  click(kRemoveFile);  // nothing selected since the redraw
  EXPECT_EQ(count(), 1);

  headless::postMousePress(MouseButton::Left, 20, 20);
  deliverAll();
  ASSERT_NE(desktop().grid.selectedMiniPic, nullptr);
  click(kRemoveFile);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(desktop().grid.selectedMiniPic, nullptr);
  EXPECT_EQ(dir_.read("pics.qdb").size(), 0u);

  // The next picture chooser starts from the path chosen last.
  headless::cancelChooser();
  click(kAddFile);
  EXPECT_EQ(headless::choosers().back().initialName, path);
}

TEST_F(DatabaseControlsTest, DirectoryScanRunsOneEntryPerIdleTurnAndLocksThePanel) {
  type(kDatabaseName, "scan");
  std::filesystem::create_directory(dir_.file("pics"));
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) savedPicture(dir_.file("pics/") + name, 40, 30);
  dir_.write("pics/notes.txt", std::string("x"));
  dir_.write("pics/readme.txt", std::string("y"));
  headless::answerChooser(dir_.file("pics/a.bmp"), "a.bmp");
  desktop().scan.setEntryWait(kGiveUp);  // an entry a turn, however slow the machine
  click(kAddDirectory);
  EXPECT_EQ(headless::choosers().back().title, "Graphic Directory...");
  EXPECT_EQ(count(), 0);  // nothing is imported by the button itself

  int exitCode = 0, steps = 0;
  headless::answerChooser(dir_.file("one.bmp"), "one.bmp");
  headless::postClick(kAddFile);  // refused: the scan runs
  while (desktop().scan.active() && steps < 20) {
    const bool idle = headless::waitingMessages() == 0;
    ASSERT_TRUE(loopTurn(exitCode));
    if (idle) ++steps;
  }
  EXPECT_EQ(steps, 7);  // ".", "..", three pictures, two text files
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(headless::choosers().size(), 1u);
  EXPECT_EQ(desktop().preview.previewMode, PreviewMode::Grid);

  headless::cancelChooser();
  click(kAddFile);
  EXPECT_EQ(headless::choosers().back().initialName, dir_.file("pics/readme.txt"));
}

// The scan of a folder through the window once the database is past the size that is saved
// after every entry: saves at most once a second of the platform's clock, each shown as
// "Saving Database: scan.qdb" and "" together by the turn that ends it, and the file at the
// end the same bytes as a save after every entry leaves. Closing the window part of the way
// saves the entries taken.
TEST_F(DatabaseControlsTest, ScanOfALargeFolderSavesOnceASecondAndOnClose) {
  std::filesystem::create_directory(dir_.file("pics"));
  for (int i = 0; i < 30; ++i) savedPicture(dir_.file("pics/") + "p" + std::to_string(100 + i) + ".bmp", 8 + i % 5, 6);
  struct Case {
    const char* why;
    int closeAfter;  // entries; 0: the whole folder
  } const cases[] = {{"the whole folder", 0}, {"closed after 20 entries", 20}};
  for (const Case& c : cases) {
    resetShell();
    installEngineControls();
    start();
    std::filesystem::remove(dir_.file("scan.qdb"));
    type(kDatabaseName, "scan");
    desktop().scan.setSaveEveryEntryUpTo(5);
    desktop().scan.setEntryWait(kGiveUp);  // an entry a turn: the turns are timed by entry
    headless::answerChooser(dir_.file("pics/p100.bmp"), "p100.bmp");
    click(kAddDirectory);
    ASSERT_TRUE(desktop().scan.active()) << c.why;
    int exitCode = 0, entries = 0, saves = 0;
    std::uint32_t now = 10000;
    while (desktop().scan.active() && entries < 100) {
      if (c.closeAfter != 0 && entries == c.closeAfter) {
        headless::postClose();
        ASSERT_TRUE(loopTurn(exitCode));
        break;
      }
      now += 200;  // five entries a second
      headless::setTickCount(now);
      const std::size_t textsBefore = headless::textsSet(kStatusLine).size();
      ASSERT_TRUE(loopTurn(exitCode));
      ++entries;
      const std::vector<std::string> texts = headless::textsSet(kStatusLine);
      const auto saving =
          std::find(texts.begin() + static_cast<long>(textsBefore), texts.end(), "Saving Database: scan.qdb");
      if (desktop().database->count > 5 && saving != texts.end()) ++saves;
      // The save's texts together, after the entry's.
      if (saving != texts.end()) {
        ASSERT_NE(saving + 1, texts.end()) << c.why;
        EXPECT_EQ(*(saving + 1), "") << c.why;
        EXPECT_EQ(std::find_if(saving, texts.end(), [](const std::string& t) { return t.rfind("Loading: ", 0) == 0; }),
                  texts.end())
            << c.why;
      }
      // A save behind the loop is written before the next turn, which then shows it.
      desktop().scan.waitForSaveWritten();
    }
    const std::vector<unsigned char> file = dir_.read("scan.qdb");
    if (c.closeAfter == 0) {
      // ".", "..", then 30 pictures: 27 entries past the fifth picture, 5.4 s, every 5th saved.
      EXPECT_EQ(saves, 6) << c.why;
      EXPECT_EQ(count(), 30) << c.why;
      MiniPicDatabase everyEntry("every.qdb");
      DirectoryScan plain;
      ASSERT_TRUE(plain.start(dir_.file("pics/p100.bmp").c_str()));
      while (plain.active()) plain.step(everyEntry, 0);
      EXPECT_EQ(file, dir_.read("every.qdb")) << c.why;
    } else {
      EXPECT_FALSE(desktop().scan.active()) << c.why;
      EXPECT_EQ(file.size(), 18 * kDatabaseEntryBytes) << c.why << ": every picture taken is in the file";
    }
  }
}

}  // namespace
