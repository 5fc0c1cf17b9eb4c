// The database file: its name rule, the exact bytes of its entries, load order, the marker
// rule, damaged files, and saves that fail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One file entry built from the layout, independently of the writer.
Bytes entryBytes(std::int32_t landscape, const std::string& name, unsigned seed) {
  Bytes e(kDatabaseEntryBytes, 0);
  e[0] = 0xFF;
  const auto v = static_cast<std::uint32_t>(landscape);
  for (int i = 0; i < 4; ++i) e[9 + i] = static_cast<unsigned char>(v >> (8 * i));
  std::memcpy(&e[13], name.data(), std::min<std::size_t>(name.size(), 64));
  for (std::size_t i = 0; i < kLevelsBytes; ++i) e[77 + i] = static_cast<unsigned char>(seed + i);
  return e;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class DatabaseFile : public ::testing::Test {
 protected:
  void SetUp() override { FeedbackRecorder::install(); }
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
};

TEST(DatabaseFileName, QdbIsAppendedUnlessTheNameHoldsItExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"holiday", "holiday.qdb"},     {"holiday.qdb", "holiday.qdb"},
      {"old.qdb.bak", "old.qdb.bak"}, {"HOLIDAY.QDB", "HOLIDAY.QDB.qdb"},
      {"x.qdb", "x.qdb"},             {"", ".qdb"},
      {"a/b.qd", "a/b.qd.qdb"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(databaseFileName(name), file) << name;
}

TEST_F(DatabaseFile, TwoRecordsAreWrittenFieldByFieldHeadFirst) {
  MiniPicDatabase db("two");
  linkAtHead(db, makeMiniPic("first.bmp", 0, 3));
  linkAtHead(db, makeMiniPic("second.jpg", 7, 200));  // the head, and an odd landscape value
  ASSERT_TRUE(saveDatabase(db));
  // Links are written as zero whatever the pointers are.
  EXPECT_EQ(dir.read("two.qdb"), concat({entryBytes(7, "second.jpg", 200), entryBytes(0, "first.bmp", 3)}));
  EXPECT_EQ(FeedbackRecorder::events, (std::vector<std::string>{"status:Saving Database: two", "status:"}));
}

TEST_F(DatabaseFile, LoadingReversesTheFileOrderAndSavingKeepsTheMemoryOrder) {
  dir.write("three.qdb", concat({entryBytes(0, "first", 1), entryBytes(7, "second", 2),
                                 entryBytes(1, "third", 3)}));
  MiniPicDatabase db("three");
  EXPECT_TRUE(loadDatabase(db).fileRead);
  EXPECT_EQ(db.count, 3);
  EXPECT_EQ(listNames(db), (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(db.head->next->landscape, 7);
  EXPECT_EQ(db.head->levels[kLevelsBytes - 1], static_cast<std::uint8_t>(3 + kLevelsBytes - 1));
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"opened", "status:Loading Database: three", "status:", "loaded"}));
  ASSERT_TRUE(saveDatabase(db));
  EXPECT_EQ(dir.read("three.qdb"), concat({entryBytes(1, "third", 3), entryBytes(7, "second", 2),
                                           entryBytes(0, "first", 1)}));
}

TEST_F(DatabaseFile, ReadingStopsAtAnyMarkerOtherThanFFAndDropsAPartialRecord) {
  const Bytes one = entryBytes(1, "one", 9), two = entryBytes(0, "two", 8);
  Bytes partial = two;
  partial.resize(1 + 100);
  struct Case {
    const char* why;
    Bytes file;
    std::vector<std::string> names;
  } cases[] = {
      {"empty file", {}, {}},
      {"first byte 0x00", concat({Bytes{0x00}, Bytes(one.begin() + 1, one.end())}), {}},
      {"trailing bytes after the last record", concat({one, two, Bytes{0x00, 0xFF, 1, 2}}), {"two", "one"}},
      {"marker 0xFE ends the list", concat({one, Bytes{0xFE}, Bytes(two.begin() + 1, two.end())}), {"one"}},
      {"file ends inside a record", concat({one, partial}), {"one"}},
      {"file ends behind a marker", concat({one, Bytes{0xFF}}), {"one"}},
  };
  MiniPicDatabase db("db");
  linkAtHead(db, makeMiniPic("left over", 0, 1));  // a load empties the database first
  for (const Case& c : cases) {
    dir.write("db.qdb", c.file);
    loadDatabase(db);
    EXPECT_EQ(listNames(db), c.names) << c.why;
    EXPECT_EQ(db.count, static_cast<std::int32_t>(c.names.size())) << c.why;
  }
}

TEST_F(DatabaseFile, ANameWithoutTerminatorIsCutToSixtyThreeCharacters) {
  Bytes e = entryBytes(0, "", 0);
  std::memset(&e[13], 'a', 64);
  dir.write("long.qdb", e);
  MiniPicDatabase db("long");
  loadDatabase(db);
  ASSERT_NE(db.head, nullptr);
  EXPECT_EQ(std::string(db.head->name), std::string(63, 'a'));
}

TEST_F(DatabaseFile, AnEmptyDatabaseIsAnEmptyFileAndAMissingFileCreatesNothing) {
  MiniPicDatabase db("fresh");
  EXPECT_FALSE(loadDatabase(db).fileRead);
  EXPECT_EQ(db.count, 0);
  EXPECT_FALSE(dir.exists("fresh.qdb"));
  // Nothing is shown and nothing is told as loaded for a file that cannot be opened.
  EXPECT_EQ(FeedbackRecorder::events, (std::vector<std::string>{"opened"}));
  ASSERT_TRUE(saveDatabase(db));
  EXPECT_TRUE(dir.exists("fresh.qdb"));
  EXPECT_EQ(dir.read("fresh.qdb").size(), 0u);
}

TEST_F(DatabaseFile, ADatabaseThatCannotBeWrittenSaysSo) {
  MiniPicDatabase db("no-such-folder/db");
  linkAtHead(db, makeMiniPic("a.bmp", 1, 0));
  EXPECT_FALSE(saveDatabase(db));
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"status:Cannot save database: no-such-folder/db"}));
}

// Lets the process write files of at most limit bytes while it lives; a write beyond fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int);
};

TEST_F(DatabaseFile, AFailedWriteKeepsTheOldFileWholeAndLeavesNoTemporary) {
  const Bytes old = entryBytes(0, "old.bmp", 5);
  dir.write("keep.qdb", old);
  MiniPicDatabase db("keep");
  for (unsigned i = 0; i < 3; ++i) linkAtHead(db, makeMiniPic("new.bmp", 1, i));
  bool saved;
  {
    FileSizeLimit limit(2 * kDatabaseEntryBytes);  // the old file fits, the new one does not
    saved = saveDatabase(db);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(dir.read("keep.qdb"), old);
  EXPECT_EQ(FeedbackRecorder::events.back(), "status:Cannot save database: keep");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"keep.qdb"});
  // Once the write can succeed, the new content replaces the old.
  ASSERT_TRUE(saveDatabase(db));
  EXPECT_EQ(dir.read("keep.qdb").size(), 3 * kDatabaseEntryBytes);
}

TEST_F(DatabaseFile, TheReplacementKeepsThePermissionsAndLongNamesStillSave) {
  dir.write("modes.qdb", entryBytes(0, "old.bmp", 5));
  chmod(dir.file("modes.qdb").c_str(), 0640);
  MiniPicDatabase db("modes");
  ASSERT_TRUE(saveDatabase(db));
  struct stat info {};
  ASSERT_EQ(stat(dir.file("modes.qdb").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // 254 characters with ".qdb": the file system takes it, so the temporary name must fit too.
  const std::string longName(250, 'l');
  MiniPicDatabase other(longName.c_str());
  EXPECT_TRUE(saveDatabase(other));
  EXPECT_TRUE(dir.exists(longName + ".qdb"));
}

}  // namespace
