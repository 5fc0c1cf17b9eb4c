// A save whose writing runs on a thread of its own: the file it leaves, what the database
// then knows of it, its texts, its lock while in flight, and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "database/database_file.h"
#include "database/save_behind.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/support/fifo_fixture.h"
#include "tests/support/sync_hooks.h"
#include "tests/support/temp_dir.h"

namespace {

class SaveBehindTest : public ::testing::Test {
 protected:
  void SetUp() override { FeedbackRecorder::install(); }
  // Links records name0 (the oldest) to name<count - 1> (the head).
  static void fill(MiniPicDatabase& db, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i)
      linkAtHead(db, makeMiniPic((prefix + std::to_string(i)).c_str(), i % 2, static_cast<unsigned>(i * 7)));
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".qltr-", 0) == 0 || name.rfind(".qdb-copy-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  TempDir dir;
  WorkingDirectory cwd{dir.path()};
};

// The file holds the list as it was when the save began, the same bytes saveDatabase
// writes, though MiniPics were linked at the head while it was written. The database knows
// the file afterwards: its next save finds no other program's change to bring in.
TEST_F(SaveBehindTest, WritesTheListAsItWasWhenItBeganAndRecordsTheFile) {
  {
    MiniPicDatabase same("sync.qdb");
    fill(same, "m", 40);
    ASSERT_TRUE(saveDatabase(same));
  }
  MiniPicDatabase db("behind.qdb");
  fill(db, "m", 40);
  FeedbackRecorder::install();
  SaveBehind behind;
  ASSERT_TRUE(behind.start(db));
  EXPECT_TRUE(behind.inFlight());
  fill(db, "late", 3);  // while the thread writes
  EXPECT_TRUE(FeedbackRecorder::events.empty()) << "no text before the save ends";
  EXPECT_TRUE(behind.finish(db));
  EXPECT_FALSE(behind.inFlight());
  EXPECT_EQ(FeedbackRecorder::events, (std::vector<std::string>{"status:Saving Database: behind.qdb", "status:"}));
  EXPECT_EQ(dir.read("behind.qdb"), dir.read("sync.qdb"));
  struct stat info {};
  ASSERT_EQ(stat("behind.qdb", &info), 0);
  EXPECT_TRUE(sameStamp(db.file.stamp, stampOf(info)));
  EXPECT_EQ(db.file.digests.size(), 40u);

  FeedbackRecorder::install();
  ASSERT_TRUE(saveDatabase(db));
  EXPECT_EQ(FeedbackRecorder::countOf("edited"), 0) << "its own save taken for another program's";
  EXPECT_EQ(db.count, 43);
  EXPECT_EQ(dir.read("behind.qdb").size(), 43 * kDatabaseEntryBytes);
  EXPECT_TRUE(leftovers().empty());
}

// From its start to its end, the written file included, the save holds the file's change
// lock: another program can neither change the file in between nor be overwritten.
TEST_F(SaveBehindTest, HoldsTheChangeLockUntilItEnds) {
  MiniPicDatabase db("db.qdb");
  fill(db, "m", 5);
  SaveBehind behind;
  {
    SyncGate gate;
    ASSERT_TRUE(behind.start(db));
    ASSERT_TRUE(gate.waitUntilHeld());
    MiniPicDatabase other("db.qdb");
    FileFailure failure;
    EXPECT_EQ(holdDatabaseFile(other, false, &failure), DatabaseHold::Busy) << "while it writes";
    gate.open();
    behind.waitWritten();
    EXPECT_TRUE(behind.written());
    MiniPicDatabase another("db.qdb");
    EXPECT_EQ(holdDatabaseFile(another, false, &failure), DatabaseHold::Busy) << "written, not yet ended";
  }
  ASSERT_TRUE(behind.finish(db));
  MiniPicDatabase other("db.qdb");
  FileFailure failure;
  EXPECT_EQ(holdDatabaseFile(other, false, &failure), DatabaseHold::Held);
  loadDatabase(other);
  EXPECT_EQ(other.count, 5);
}

// A write that fails on the save's thread (its sync refused) leaves the old file whole and
// no temporary file, and shows so when the save ends; the next save writes the list.
TEST_F(SaveBehindTest, AFailedWriteLeavesTheFileAsItWas) {
  MiniPicDatabase db("db.qdb");
  fill(db, "m", 2);
  ASSERT_TRUE(saveDatabase(db));
  const std::vector<unsigned char> before = dir.read("db.qdb");
  fill(db, "n", 1);
  FeedbackRecorder::install();
  SaveBehind behind;
  {
    SyncFailures fail(1);
    ASSERT_TRUE(behind.start(db));
    behind.waitWritten();
    EXPECT_EQ(fail.left(), 0);
  }
  FileFailure failure;
  EXPECT_FALSE(behind.finish(db, &failure));
  EXPECT_EQ(failure.problem, FileProblem::System);
  EXPECT_EQ(failure.error, EIO);
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"status:Saving Database: db.qdb", "status:Cannot save database: db.qdb"}));
  EXPECT_EQ(dir.read("db.qdb"), before);
  EXPECT_TRUE(leftovers().empty());
  ASSERT_TRUE(saveDatabase(db));
  EXPECT_EQ(dir.read("db.qdb").size(), 3 * kDatabaseEntryBytes);
}

// A save that cannot begin (the file is no database it could read) ends in start, with
// its one text, and nothing is in flight.
TEST_F(SaveBehindTest, ASaveThatCannotBeginEndsAtOnce) {
  FifoWithWriter fifo(dir.file("db.qdb"));
  ASSERT_TRUE(fifo.made());
  MiniPicDatabase db("db.qdb");
  loadDatabase(db);
  fill(db, "m", 2);
  FeedbackRecorder::install();
  SaveBehind behind;
  FileFailure failure;
  EXPECT_FALSE(behind.start(db, &failure));
  EXPECT_FALSE(behind.inFlight());
  EXPECT_EQ(failure.problem, FileProblem::NotRegularFile);
  EXPECT_EQ(FeedbackRecorder::events, std::vector<std::string>{"status:Cannot save database: db.qdb"});
  struct stat info {};
  ASSERT_EQ(lstat("db.qdb", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A save dropped in flight (its database about to go) is waited for, lets the lock go and
// leaves no temporary file.
TEST_F(SaveBehindTest, ADroppedSaveLeavesNothingBehind) {
  auto db = std::make_unique<MiniPicDatabase>("db.qdb");
  fill(*db, "m", 4);
  SaveBehind behind;
  SyncGate gate;
  ASSERT_TRUE(behind.start(*db));
  ASSERT_TRUE(gate.waitUntilHeld());
  gate.openAfter(std::chrono::milliseconds(50));
  behind.abandon();
  EXPECT_TRUE(gate.isOpen());
  EXPECT_FALSE(behind.inFlight());
  db.reset();
  EXPECT_TRUE(leftovers().empty());
  MiniPicDatabase other("db.qdb");
  FileFailure failure;
  EXPECT_EQ(holdDatabaseFile(other, false, &failure), DatabaseHold::Held);
}

}  // namespace
