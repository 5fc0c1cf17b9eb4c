// A database file under more than one name: a symbolic link leads the save to the real file
// (the link stays), a hard-linked file is written in place (the names stay one file), and a
// write in place cut short is finished from its copy. Also the order of syncs that makes a
// save durable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/support/sync_trace_calls.h"
#include "tests/support/temp_dir.h"

namespace {

class DatabaseLinks : public ::testing::Test {
 protected:
  void SetUp() override { FeedbackRecorder::install(); }
  // Saves a database of `count` records named prefix0, prefix1, ... under name.
  static bool saveRecords(const char* name, const std::string& prefix, int count) {
    MiniPicDatabase db(name);
    for (int i = count - 1; i >= 0; --i)
      linkAtHead(db, makeMiniPic((prefix + std::to_string(i)).c_str(), 0, static_cast<unsigned>(i)));
    return saveDatabase(db);
  }
  static std::vector<std::string> loadedNames(const char* name) {
    MiniPicDatabase db(name);
    loadDatabase(db);
    return listNames(db);
  }
  static struct stat statOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info;
  }
  std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) all.push_back(entry.path().filename());
    std::sort(all.begin(), all.end());
    return all;
  }
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
};

TEST_F(DatabaseLinks, ASymlinkedDatabaseIsSavedIntoTheFileItLeadsTo) {
  std::filesystem::create_directory(dir.file("store"));
  ASSERT_TRUE(saveRecords("store/real.qdb", "old", 1));
  std::filesystem::create_symlink("store/real.qdb", dir.file("db.qdb"));
  MiniPicDatabase db("db");
  loadDatabase(db);
  ASSERT_EQ(listNames(db), std::vector<std::string>{"old0"});
  linkAtHead(db, makeMiniPic("new", 1, 9));
  SyncTrace::start();
  ASSERT_TRUE(saveDatabase(db));
  const std::vector<std::string> calls = SyncTrace::stop();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("db.qdb")));
  EXPECT_EQ(loadedNames("store/real.qdb"), (std::vector<std::string>{"old0", "new"}));
  // The temporary file was made beside the real file and renamed over it there.
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[1].rfind("rename store/.qltr-", 0), 0u) << calls[1];
  EXPECT_EQ(calls[1].substr(calls[1].size() - 15), " store/real.qdb");
  EXPECT_EQ(names(), (std::vector<std::string>{"db.qdb", "store"}));
}

// Synced before it takes the name, and the folder after, so a power cut cannot leave the
// name on an empty or partly written file.
TEST_F(DatabaseLinks, ASaveSyncsTheNewFileBeforeTheRenameAndTheFolderAfter) {
  SyncTrace::start();
  ASSERT_TRUE(saveRecords("db.qdb", "a", 2));
  const std::vector<std::string> calls = SyncTrace::stop();
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  const std::string temporary = calls[0].substr(calls[0].rfind('/') + 1);
  EXPECT_EQ(calls[0], "fsync " + dir.file(temporary));
  EXPECT_EQ(calls[1], "rename ./" + temporary + " db.qdb");
  EXPECT_EQ(calls[2], "fsync " + dir.path());
}

TEST_F(DatabaseLinks, AHardLinkedDatabaseIsWrittenInPlaceSoEveryNameSeesIt) {
  ASSERT_TRUE(saveRecords("db.qdb", "old", 3));
  ASSERT_EQ(chmod("db.qdb", 0604), 0);
  ASSERT_EQ(link("db.qdb", "backup.qdb"), 0);
  const struct stat before = statOf("db.qdb");
  SyncTrace::start();
  ASSERT_TRUE(saveRecords("db.qdb", "new", 2));  // shorter than before
  const std::vector<std::string> calls = SyncTrace::stop();
  const struct stat after = statOf("db.qdb");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(statOf("backup.qdb").st_ino, before.st_ino);
  EXPECT_EQ(loadedNames("backup.qdb"), (std::vector<std::string>{"new1", "new0"}));
  EXPECT_EQ(dir.read("backup.qdb").size(), 2 * kDatabaseEntryBytes);
  EXPECT_EQ(names(), (std::vector<std::string>{"backup.qdb", "db.qdb"}));
  // The new content whole on the disk as a copy named for the file, then over the file.
  const std::string copy = ".qdb-copy-" + std::to_string(before.st_ino);
  ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0].rfind("fsync " + dir.path() + "/.qltr-", 0), 0u);
  EXPECT_EQ(calls[1].substr(calls[1].size() - copy.size() - 1), " " + copy);
  EXPECT_EQ(calls[2], "fsync " + dir.path());
  EXPECT_EQ(calls[3], "fsync " + dir.file("db.qdb"));
  EXPECT_EQ(calls[4], "fsync " + dir.path());
}

// What a write in place cut short leaves: the file half written, the copy whole. A reader
// reads the copy; the next save, or a hold's load, finishes the write first.
TEST_F(DatabaseLinks, AWriteInPlaceCutShortIsFinishedFromItsCopy) {
  ASSERT_TRUE(saveRecords("db.qdb", "old", 4));
  ASSERT_EQ(link("db.qdb", "other.qdb"), 0);
  const std::string copy = ".qdb-copy-" + std::to_string(statOf("db.qdb").st_ino);
  ASSERT_TRUE(saveRecords(copy.c_str(), "new", 3));
  // Half written: the first new entry over the old file, the rest still old.
  const auto whole = dir.read(copy);
  {
    const int fd = open("db.qdb", O_WRONLY);
    ASSERT_EQ(pwrite(fd, whole.data(), kDatabaseEntryBytes + 7, 0), static_cast<ssize_t>(kDatabaseEntryBytes + 7));
    close(fd);
  }
  EXPECT_EQ(loadedNames("other.qdb"), (std::vector<std::string>{"new2", "new1", "new0"}));
  EXPECT_TRUE(dir.exists(copy)) << "a reader finishes nothing";

  MiniPicDatabase held("other.qdb");
  FileFailure failure;
  ASSERT_EQ(holdDatabaseFile(held, false, &failure), DatabaseHold::Held);
  loadDatabase(held);
  EXPECT_EQ(listNames(held), (std::vector<std::string>{"new2", "new1", "new0"}));
  EXPECT_FALSE(dir.exists(copy));
  EXPECT_EQ(dir.read("db.qdb"), whole);
  EXPECT_EQ(statOf("db.qdb").st_ino, statOf("other.qdb").st_ino);
}

}  // namespace
