// The edits behind "+ File" and "- File": each saved at once, and told of where the grid is
// redrawn.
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
  // A database file holding one record per name (the first name first in the file).
  void writeDatabase(const std::string& file, const std::vector<std::string>& names) {
    MiniPicDatabase db(file.c_str());
    // linkAtHead puts each record in front, so the names are linked from last to first: for a, b,
    // c the list ends as a, b, c, and the save writes it head first.
    for (auto it = names.rbegin(); it != names.rend(); ++it) linkAtHead(db, makeMiniPic(it->c_str(), 0, 1));
    ASSERT_TRUE(saveDatabase(db));
    FeedbackRecorder::events.clear();
  }
  // The database of that file, loaded.
  void load(MiniPicDatabase& db) {
    loadDatabase(db);
    // Drops what the load itself reported, so a test compares only the events of its own edit.
    FeedbackRecorder::events.clear();
  }
  // Declared before cwd, which needs its path; destruction runs the other way, so the old working
  // directory is back before the folder's object goes.
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
};

TEST_F(DatabaseEditing, AddingAFileRedrawsThenSavesWhetherOrNotItImported) {
  dir.write("notes.txt", std::string("text"));
  MiniPicDatabase db("db.qdb");
  EXPECT_EQ(addPictureFile(db, "notes.txt", dir.file("notes.txt").c_str()), ImportResult::Skipped);
  // Here "edited" comes before the save's status lines; a removal reports it after them.
  EXPECT_EQ(FeedbackRecorder::events, (std::vector<std::string>{"status:Skipping: notes.txt", "edited",
                                                                "status:Saving Database: db.qdb", "status:"}));
  EXPECT_TRUE(dir.exists("db.qdb"));
  EXPECT_EQ(db.count, 0);
}

TEST_F(DatabaseEditing, AddingAPictureWritesItToTheFile) {
  dir.write("Pic.BMP", detailedBmp(7, 5));
  MiniPicDatabase db("db.qdb");
  EXPECT_EQ(addPictureFile(db, "Pic.BMP", dir.file("Pic.BMP").c_str()), ImportResult::Imported);
  ASSERT_EQ(db.count, 1);
  EXPECT_EQ(dir.read("db.qdb").size(), kDatabaseEntryBytes);
  // The name field starts at byte 13, behind the marker (0), the links (1 to 8) and the landscape
  // value (9 to 12). The name is stored in lower case.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dir.read("db.qdb")[13])), "pic.bmp");
}

TEST_F(DatabaseEditing, RemovingUnlinksReleasesSavesAndRedraws) {
  writeDatabase("db.qdb", {"a", "b", "c"});  // loads as c, b, a
  MiniPicDatabase db("db.qdb");
  load(db);
  ASSERT_TRUE(removeMiniPic(db, db.head->next));  // b, from the middle
  EXPECT_EQ(listNames(db), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(db.count, 2);
  // Checked before the next removal, since events pile up and nothing clears them in between.
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"status:Saving Database: db.qdb", "status:", "edited"}));
  ASSERT_TRUE(removeMiniPic(db, db.head));  // the head
  EXPECT_EQ(listNames(db), std::vector<std::string>{"a"});
  ASSERT_TRUE(removeMiniPic(db, db.head));  // the only one
  EXPECT_EQ(db.count, 0);
  EXPECT_EQ(db.head, nullptr);
  EXPECT_EQ(dir.read("db.qdb").size(), 0u);
}

TEST_F(DatabaseEditing, RemovingSomethingNotInTheListDoesNothing) {
  writeDatabase("db.qdb", {"a"});
  MiniPicDatabase db("db.qdb");
  load(db);
  // Same name, landscape and level bytes as the record in the list, so only a match by pointer,
  // not by content, can turn it down.
  MiniPic* stranger = makeMiniPic("a", 0, 1);
  EXPECT_FALSE(removeMiniPic(db, stranger));
  EXPECT_FALSE(removeMiniPic(db, nullptr));
  EXPECT_TRUE(FeedbackRecorder::events.empty());
  EXPECT_EQ(db.count, 1);
  EXPECT_EQ(dir.read("db.qdb").size(), kDatabaseEntryBytes);
  // A refused removal leaves the record with the caller, so the test releases it.
  releaseMiniPic(stranger);
}

}  // namespace
