// Two programs on one database file: the change lock, and a save that finds the file changed
// since it was loaded bringing the other program's records in instead of writing over them.
// The other program is a second database object of the same file, which locks as another
// process does (the locks belong to open files, not to processes).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "database/database_editing.h"
#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class DatabaseWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    installAlignedHooks();
    FeedbackRecorder::install();
  }
  // The file holding records of these names, the first name first in the file.
  void writeFile(const std::vector<std::string>& names) {
    MiniPicDatabase db("db.qdb");
    for (auto it = names.rbegin(); it != names.rend(); ++it) linkAtHead(db, makeMiniPic(it->c_str(), 0, seedOf(*it)));
    ASSERT_TRUE(saveDatabase(db));
  }
  // Names in the file's order.
  std::vector<std::string> fileNames() {
    MiniPicDatabase reader("db.qdb");
    loadDatabase(reader);
    std::vector<std::string> names = listNames(reader);
    std::reverse(names.begin(), names.end());
    return names;
  }
  // The batch tool's way: held from the load to the save.
  void changeElsewhere(void (*edit)(MiniPicDatabase&)) {
    MiniPicDatabase other("db.qdb");
    FileFailure failure;
    ASSERT_EQ(holdDatabaseFile(other, false, &failure), DatabaseHold::Held);
    loadDatabase(other);
    edit(other);
    ASSERT_TRUE(saveDatabase(other));
  }
  static unsigned seedOf(const std::string& name) { return static_cast<unsigned>(std::hash<std::string>()(name)); }
  static void add(MiniPicDatabase& db, const char* name) { linkAtHead(db, makeMiniPic(name, 0, seedOf(name))); }
  static MiniPic* named(MiniPicDatabase& db, const char* name) {
    for (MiniPic* m = db.head; m != nullptr; m = m->next)
      if (std::string(m->name) == name) return m;
    return nullptr;
  }

  TempDir dir;
  WorkingDirectory cwd{dir.path()};
};

TEST_F(DatabaseWriters, RecordsAddedOrRemovedElsewhereSinceTheLoadAreKept) {
  writeFile({"a", "b", "c"});
  MiniPicDatabase desktop("db.qdb");
  loadDatabase(desktop);                     // c, b, a
  changeElsewhere([](MiniPicDatabase& db) {  // loads a, b, c as c, b, a; then x, y in front
    add(db, "x");
    add(db, "y");
    unlinkMiniPic(db, named(db, "b"));
  });
  ASSERT_EQ(fileNames(), (std::vector<std::string>{"y", "x", "c", "a"}));

  FeedbackRecorder::events.clear();
  add(desktop, "new");  // as "+ File" does: the edit, then the save
  ASSERT_TRUE(saveDatabase(desktop));
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"edited", "status:Saving Database: db.qdb", "status:"}));
  // Ours first, then what came in, then the rest in memory's order; b is gone.
  EXPECT_EQ(listNames(desktop), (std::vector<std::string>{"new", "y", "x", "c", "a"}));
  EXPECT_EQ(desktop.count, 5);
  EXPECT_EQ(fileNames(), listNames(desktop));

  // Our removal meets theirs: what both removed is simply gone; nothing else is lost.
  changeElsewhere([](MiniPicDatabase& db) {
    unlinkMiniPic(db, named(db, "x"));
    add(db, "z");
  });
  ASSERT_TRUE(removeMiniPic(desktop, named(desktop, "x")));
  EXPECT_EQ(listNames(desktop), (std::vector<std::string>{"z", "new", "y", "c", "a"}));
  EXPECT_EQ(fileNames(), listNames(desktop));
}

TEST_F(DatabaseWriters, EqualRecordsAreCountedNotMerged) {
  writeFile({"same", "same"});
  MiniPicDatabase desktop("db.qdb");
  loadDatabase(desktop);
  changeElsewhere([](MiniPicDatabase& db) { add(db, "same"); });
  add(desktop, "same");
  ASSERT_TRUE(saveDatabase(desktop));
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"same", "same", "same", "same"}));
}

// Only a change that leaves whole entries is another program's: a damaged file gives up
// no records of this database, though what it still holds that is new comes in.
TEST_F(DatabaseWriters, ADamagedFileIsNotTakenForRemovals) {
  writeFile({"a", "b"});
  MiniPicDatabase desktop("db.qdb");
  loadDatabase(desktop);
  changeElsewhere([](MiniPicDatabase& db) { add(db, "x"); });
  // Cut inside its last entry (a): x and b are whole, a is damage.
  std::filesystem::resize_file(dir.file("db.qdb"), 2 * kDatabaseEntryBytes + 100);
  add(desktop, "new");
  ASSERT_TRUE(saveDatabase(desktop));
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"new", "x", "b", "a"}));

  dir.write("db.qdb", std::string("short"));
  add(desktop, "newer");
  ASSERT_TRUE(saveDatabase(desktop));
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"newer", "new", "x", "b", "a"}));
}

// A file touched but not changed in content (its attributes, its time) changes nothing: the
// list keeps memory's order (a reload would have reversed it).
TEST_F(DatabaseWriters, AFileTouchedButNotChangedKeepsTheListAsItIs) {
  writeFile({"a", "b", "c"});
  MiniPicDatabase desktop("db.qdb");
  loadDatabase(desktop);
  ASSERT_EQ(chmod(dir.file("db.qdb").c_str(), 0640), 0);
  add(desktop, "new");
  FeedbackRecorder::events.clear();
  ASSERT_TRUE(saveDatabase(desktop));
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"new", "c", "b", "a"}));
  EXPECT_EQ(FeedbackRecorder::countOf("edited"), 0);
}

// While another program holds the change lock (the batch tool importing), a save waits a
// second at most and then fails, saying why; the change stays in memory and the next save
// writes it, with the other program's records.
TEST_F(DatabaseWriters, ASaveWhileAnotherProgramHoldsTheFileFailsAndTheNextOneCatchesUp) {
  writeFile({"a"});
  MiniPicDatabase desktop("db.qdb");
  loadDatabase(desktop);
  {
    MiniPicDatabase batch("db.qdb");
    FileFailure failure;
    ASSERT_EQ(holdDatabaseFile(batch, false, &failure), DatabaseHold::Held);
    MiniPicDatabase third("db.qdb");
    EXPECT_EQ(holdDatabaseFile(third, false, &failure), DatabaseHold::Busy);
    loadDatabase(batch);
    add(batch, "batch");

    add(desktop, "desktop");
    FeedbackRecorder::events.clear();
    EXPECT_FALSE(saveDatabase(desktop, false, &failure));
    EXPECT_STREQ(describeFailure(failure), "in use by another program");
    EXPECT_EQ(FeedbackRecorder::events, std::vector<std::string>{"status:Cannot save database: db.qdb"});
    ASSERT_TRUE(saveDatabase(batch));
  }  // the batch tool ends: the lock goes with it
  ASSERT_TRUE(saveDatabase(desktop));
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"desktop", "batch", "a"}));
}

// The lock needs a file: a hold makes an empty one (an empty database) and removes it again
// when nothing was saved, so a command that fails creates nothing.
TEST_F(DatabaseWriters, AHoldOnAMissingFileLeavesNothingUnlessSomethingIsSaved) {
  FileFailure failure;
  {
    MiniPicDatabase db("fresh");
    ASSERT_EQ(holdDatabaseFile(db, false, &failure), DatabaseHold::Held);
    EXPECT_TRUE(dir.exists("fresh.qdb"));
    loadDatabase(db);
    EXPECT_EQ(db.count, 0);
  }
  EXPECT_FALSE(dir.exists("fresh.qdb"));
  {
    MiniPicDatabase db("fresh");
    ASSERT_EQ(holdDatabaseFile(db, true, &failure), DatabaseHold::Held);
    loadDatabase(db);
    add(db, "kept");
    ASSERT_TRUE(saveDatabase(db));
    add(db, "second");  // a second save under the same hold: the lock went over to the new file
    ASSERT_TRUE(saveDatabase(db));
    MiniPicDatabase other("fresh");
    EXPECT_EQ(holdDatabaseFile(other, false, &failure), DatabaseHold::Busy);
  }
  EXPECT_EQ(dir.read("fresh.qdb").size(), 2 * kDatabaseEntryBytes);
  MiniPicDatabase in("no-such-folder/db");
  EXPECT_EQ(holdDatabaseFile(in, false, &failure), DatabaseHold::Failed);
  EXPECT_STREQ(describeFailure(failure), "No such file or directory");
}

}  // namespace
