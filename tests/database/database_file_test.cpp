// The database file: its name rule, the exact bytes of its entries, load order, the marker
// rule, damaged files, saves that fail, a process killed while it saves, and names that lead
// to something other than a regular file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>

#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/support/fifo_fixture.h"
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
      {"holiday", "holiday.qdb"},
      {"holiday.qdb", "holiday.qdb"},
      {"old.qdb.bak", "old.qdb.bak"},
      {"HOLIDAY.QDB", "HOLIDAY.QDB.qdb"},
      {"x.qdb", "x.qdb"},
      {"", ".qdb"},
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
  dir.write("three.qdb", concat({entryBytes(0, "first", 1), entryBytes(7, "second", 2), entryBytes(1, "third", 3)}));
  MiniPicDatabase db("three");
  EXPECT_TRUE(loadDatabase(db).fileRead);
  EXPECT_EQ(db.count, 3);
  EXPECT_EQ(listNames(db), (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(db.head->next->landscape, 7);
  EXPECT_EQ(db.head->levels[kLevelsBytes - 1], static_cast<std::uint8_t>(3 + kLevelsBytes - 1));
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"opened", "status:Loading Database: three", "status:", "loaded"}));
  ASSERT_TRUE(saveDatabase(db));
  EXPECT_EQ(dir.read("three.qdb"),
            concat({entryBytes(1, "third", 3), entryBytes(7, "second", 2), entryBytes(0, "first", 1)}));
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
  EXPECT_EQ(FeedbackRecorder::events, (std::vector<std::string>{"status:Cannot save database: no-such-folder/db"}));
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

// A process killed at any moment of its saves (SIGKILL: no handler runs) leaves the file as
// one whole save or the next, whether it is replaced or, under two names, written in place;
// what the killed process left beside it goes with the next save.
TEST_F(DatabaseFile, AProcessKilledWhileSavingLeavesOneWholeVersion) {
  const std::vector<std::string> versions[2] = {{"a0", "a1"}, {"b0", "b1", "b2", "b3", "b4"}};
  for (const bool twoNames : {false, true}) {
    {
      MiniPicDatabase first("kill");
      for (const std::string& n : versions[0]) linkAtHead(first, makeMiniPic(n.c_str(), 0, 1));
      ASSERT_TRUE(saveDatabase(first));
    }
    if (twoNames) {
      ASSERT_EQ(link("kill.qdb", "kill-link.qdb"), 0);
    }
    for (int round = 0; round < 25; ++round) {
      int started[2];
      ASSERT_EQ(pipe(started), 0);
      const pid_t child = fork();
      if (child == 0) {
        MiniPicDatabase db("kill");
        loadDatabase(db);
        if (write(started[1], "s", 1) != 1) _exit(2);
        for (int save = 0;; ++save) {
          db.clear();
          for (const std::string& n : versions[save % 2]) linkAtHead(db, makeMiniPic(n.c_str(), 0, 1));
          saveDatabase(db);
        }
      }
      close(started[1]);
      char byte;
      ASSERT_EQ(read(started[0], &byte, 1), 1);
      close(started[0]);
      usleep(static_cast<useconds_t>(round * 173 % 3000));
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);

      MiniPicDatabase after("kill");
      loadDatabase(after);
      // Each load and save reverses the order; what counts is that no record is missing,
      // doubled or from the other version.
      std::vector<std::string> names = listNames(after);
      std::sort(names.begin(), names.end());
      EXPECT_TRUE(names == versions[0] || names == versions[1]) << ::testing::PrintToString(names);
      ASSERT_TRUE(saveDatabase(after));  // finishes a cut-short write and sweeps what was left
      std::vector<std::string> files;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
      std::sort(files.begin(), files.end());
      const std::vector<std::string> expected =
          twoNames ? std::vector<std::string>{"kill-link.qdb", "kill.qdb"} : std::vector<std::string>{"kill.qdb"};
      EXPECT_EQ(files, expected);
      if (twoNames) {
        EXPECT_EQ(dir.read("kill-link.qdb"), dir.read("kill.qdb"));
      }
    }
    std::filesystem::remove(dir.file("kill.qdb"));
    std::filesystem::remove(dir.file("kill-link.qdb"));
  }
}

TEST_F(DatabaseFile, StaleTemporariesOfGoneProcessesGoWithTheFirstSave) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string pid = std::to_string(gone);
  dir.write(".qltr-" + pid + "-0", entryBytes(0, "half", 1));
  dir.write(".qdb-save-" + pid + "-3", entryBytes(0, "half", 1));  // an older program's name
  MiniPicDatabase db("db");
  ASSERT_TRUE(saveDatabase(db));
  EXPECT_FALSE(dir.exists(".qltr-" + pid + "-0"));
  EXPECT_FALSE(dir.exists(".qdb-save-" + pid + "-3"));
  EXPECT_TRUE(dir.exists("db.qdb"));
}

// A FIFO under the database's name is never opened for reading (that would wait for a
// writer), a device is never read, and neither is ever replaced: the load finds an
// unreadable file, and the save refuses, saying why.
TEST_F(DatabaseFile, ADatabaseNameOnAFifoOrADeviceNeitherWaitsNorReplacesIt) {
  FifoWithWriter fifo(dir.file("pipe.qdb"));
  ASSERT_TRUE(fifo.made());
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.qdb"));
  std::filesystem::create_directory(dir.file("folder.qdb"));
  for (const char* name : {"pipe", "zero", "folder"}) {
    MiniPicDatabase db(name);
    FeedbackRecorder::events.clear();
    const DatabaseLoad load = loadDatabase(db);
    EXPECT_FALSE(load.fileRead) << name;
    EXPECT_TRUE(load.failed) << name;
    EXPECT_STREQ(describeFailure(load.failure), "not a regular file") << name;
    EXPECT_EQ(FeedbackRecorder::events, std::vector<std::string>{"opened"}) << name;
    linkAtHead(db, makeMiniPic("a.bmp", 0, 1));
    FileFailure failure;
    EXPECT_FALSE(saveDatabase(db, false, &failure)) << name;
    EXPECT_STREQ(describeFailure(failure), "not a regular file") << name;
  }
  struct stat info {};
  ASSERT_EQ(lstat(dir.file("pipe.qdb").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("zero.qdb")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.qdb")));
  // A database never loaded is refused by the save on its own.
  MiniPicDatabase unloaded("pipe");
  FileFailure failure;
  EXPECT_FALSE(saveDatabase(unloaded, false, &failure));
  EXPECT_STREQ(describeFailure(failure), "not a regular file");
}

// Loading a database file that exists but holds no records: the file opens, so the status
// line shows the loading text and is cleared, and the load is told of at both ends.
TEST(EmptyDatabaseFile, AnEmptyFileLoadsAsAnEmptyDatabaseAndShowsTheLoadingText) {
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  FeedbackRecorder::install();
  MiniPicDatabase db("empty");
  ASSERT_TRUE(saveDatabase(db));
  ASSERT_TRUE(dir.read("empty.qdb").empty());

  FeedbackRecorder::events.clear();
  EXPECT_TRUE(loadDatabase(db).fileRead);
  EXPECT_EQ(db.count, 0);
  EXPECT_EQ(db.head, nullptr);
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"opened", "status:Loading Database: empty", "status:", "loaded"}));
}

}  // namespace
