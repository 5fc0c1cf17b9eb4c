// The database controls: the Name edit, the database chooser, "+ File" and "- File".
#include <gtest/gtest.h>

#include "database/database_editing.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class DatabaseEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    installAlignedHooks();
    FeedbackRecorder::install();
  }
  // Loads show themselves by resetting the grid's top row.
  static long loads() { return FeedbackRecorder::countOf("resetGridTopRow"); }
  // A database file holding one record per name (the first name first in the file).
  void writeDatabase(const std::string& file, const std::vector<std::string>& names) {
    MiniPicDatabase& db = openEmptyDatabase(file.c_str());
    for (auto it = names.rbegin(); it != names.rend(); ++it) pushFront(db, makeMiniPic(it->c_str(), 0, 1));
    ASSERT_TRUE(saveDatabase(db));
    releaseDatabase();
    setDatabaseName("");
    FeedbackRecorder::events.clear();
  }
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
};

TEST_F(DatabaseEditing, EveryKeystrokeLoadsTheDatabaseOfThatName) {
  writeDatabase("holiday.qdb", {"beach.jpg"});
  const std::string word = "holiday";
  for (std::size_t n = 1; n <= word.size(); ++n) databaseNameChanged(word.substr(0, n).c_str());
  EXPECT_EQ(loads(), 7);
  EXPECT_STREQ(databaseName(), "holiday.qdb");
  ASSERT_NE(openDatabase(), nullptr);
  EXPECT_EQ(listNames(*openDatabase()), std::vector<std::string>{"beach.jpg"});
  // The names without a file gave empty databases and created nothing.
  EXPECT_FALSE(dir.exists("h.qdb"));
  EXPECT_FALSE(dir.exists("holida.qdb"));
  // The same name in other letters is the same database: nothing is loaded.
  databaseNameChanged("HoliDay");
  EXPECT_EQ(loads(), 7);
}

TEST_F(DatabaseEditing, TheCandidateAlwaysGetsQdbAppended) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {{"x.qdb", "x.qdb.qdb"}, {"", ".qdb"}, {"Holiday", "Holiday.qdb"}};
  for (const Case& c : cases) {
    databaseNameChanged(c.text);
    EXPECT_STREQ(databaseName(), c.name) << c.text;
    EXPECT_NE(openDatabase(), nullptr) << c.text;
  }
}

TEST_F(DatabaseEditing, ATextTooLongForTheNameIsRefused) {
  databaseNameChanged("kept");
  const long before = loads();
  databaseNameChanged(std::string(508, 'a').c_str());
  EXPECT_STREQ(databaseName(), "kept.qdb");
  EXPECT_EQ(loads(), before);
  // 507 characters still fit with ".qdb".
  databaseNameChanged(std::string(507, 'a').c_str());
  EXPECT_EQ(std::string(databaseName()), std::string(507, 'a') + ".qdb");
}

TEST_F(DatabaseEditing, TheChosenDatabaseIsOpenedInTheWorkingDirectory) {
  writeDatabase("holiday.qdb", {"a.bmp", "b.bmp"});
  struct Case {
    const char* chosen;
    const char* nameAfterChooser;
    const char* editText;
    const char* nameAfterEdit;
    long loads;  // by the chooser and the edit together
  } cases[] = {
      {"/elsewhere/holiday.qdb", "holiday.qdb", "holiday", "holiday.qdb", 1},
      {"/elsewhere/HOLIDAY.QDB", "HOLIDAY.QDB", "HOLIDAY", "HOLIDAY.QDB", 1},
      {"/elsewhere/other.dat", "other.dat", "other", "other.qdb", 2},
      {"/elsewhere/ab", "ab", "ab", "ab.qdb", 2},
      {"plain.qdb", "plain.qdb", "plain", "plain.qdb", 1},
  };
  for (const Case& c : cases) {
    FeedbackRecorder::events.clear();
    const char* editText = chooseDatabase(c.chosen);
    EXPECT_STREQ(databaseName(), c.nameAfterChooser) << c.chosen;
    EXPECT_STREQ(editText, c.editText) << c.chosen;
    databaseNameChanged(editText);  // the shell sets the edit, which reports the change
    EXPECT_STREQ(databaseName(), c.nameAfterEdit) << c.chosen;
    EXPECT_EQ(loads(), c.loads) << c.chosen;
  }
  // The first case found the file of the working directory.
  chooseDatabase("/elsewhere/holiday.qdb");
  EXPECT_EQ(listNames(*openDatabase()), (std::vector<std::string>{"b.bmp", "a.bmp"}));
}

TEST_F(DatabaseEditing, AddingAFileRedrawsThenSavesWhetherOrNotItImported) {
  dir.write("notes.txt", std::string("text"));
  databaseNameChanged("db");
  FeedbackRecorder::events.clear();
  addPictureFile("notes.txt", dir.file("notes.txt").c_str());
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"status:Skipping: notes.txt", "redrawGrid",
                                      "status:Saving Database: db.qdb", "status:"}));
  EXPECT_TRUE(dir.exists("db.qdb"));
  EXPECT_EQ(openDatabase()->count, 0);
}

TEST_F(DatabaseEditing, AddingAPictureWritesItToTheFile) {
  dir.write("Pic.BMP", detailedBmp(7, 5));
  databaseNameChanged("db");
  addPictureFile("Pic.BMP", dir.file("Pic.BMP").c_str());
  ASSERT_EQ(openDatabase()->count, 1);
  EXPECT_EQ(dir.read("db.qdb").size(), kDatabaseEntryBytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dir.read("db.qdb")[13])), "pic.bmp");
}

TEST_F(DatabaseEditing, RemovingUnlinksReleasesSavesAndRedraws) {
  writeDatabase("db.qdb", {"a", "b", "c"});  // loads as c, b, a
  databaseNameChanged("db");
  MiniPicDatabase& db = *openDatabase();
  FeedbackRecorder::events.clear();
  ASSERT_TRUE(removeMiniPic(db.head->next));  // b, from the middle
  EXPECT_EQ(listNames(db), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(db.count, 2);
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"status:Saving Database: db.qdb", "status:", "redrawGrid"}));
  ASSERT_TRUE(removeMiniPic(db.head));  // the head
  EXPECT_EQ(listNames(db), std::vector<std::string>{"a"});
  ASSERT_TRUE(removeMiniPic(db.head));  // the only one
  EXPECT_EQ(db.count, 0);
  EXPECT_EQ(db.head, nullptr);
  EXPECT_EQ(dir.read("db.qdb").size(), 0u);
}

TEST_F(DatabaseEditing, RemovingSomethingNotInTheListDoesNothing) {
  writeDatabase("db.qdb", {"a"});
  databaseNameChanged("db");
  MiniPic* stranger = makeMiniPic("a", 0, 1);
  FeedbackRecorder::events.clear();
  EXPECT_FALSE(removeMiniPic(stranger));
  EXPECT_FALSE(removeMiniPic(nullptr));
  EXPECT_TRUE(FeedbackRecorder::events.empty());
  EXPECT_EQ(openDatabase()->count, 1);
  EXPECT_EQ(dir.read("db.qdb").size(), kDatabaseEntryBytes);
  releaseMiniPic(stranger);
}

}  // namespace
