// The directory scan: one entry a step, in listing order, a save and an edit told of every step.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "database/database_editing.h"
#include "common/worker_pool.h"
#include "database/directory_scan.h"
#include "database/parallel_import.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/fifo_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class DirectoryScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installAlignedHooks();
    mkdir(dir.file("pics").c_str(), 0755);
    FeedbackRecorder::install();
  }
  int runScan() {
    int steps = 0;
    while (scan.active() && steps < 100) {
      scan.step(db, 0);
      ++steps;
    }
    return steps;
  }
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  MiniPicDatabase db{"db.qdb"};
  DirectoryScan scan;
};

TEST_F(DirectoryScanTest, ThreePicturesAndTwoTextsTakeSevenSteps) {
  dir.write("pics/b.bmp", detailedBmp(6, 4, 1));
  dir.write("pics/A.bmp", detailedBmp(4, 6, 2));
  dir.write("pics/c.bmp", detailedBmp(5, 5, 3));
  dir.write("pics/read.me", std::string("text"));
  dir.write("pics/notes.txt", std::string("text"));
  ASSERT_TRUE(scan.start(dir.file("pics/c.bmp").c_str()));
  EXPECT_TRUE(FeedbackRecorder::events.empty());  // nothing happens until the first step
  EXPECT_EQ(runScan(), 7);
  EXPECT_EQ(FeedbackRecorder::countStartingWith("status:Skipping: "), 4);
  for (const char* skipped : {".", "..", "notes.txt", "read.me"})
    EXPECT_EQ(FeedbackRecorder::countOf(std::string("status:Skipping: ") + skipped), 1) << skipped;
  EXPECT_EQ(FeedbackRecorder::countOf("status:Saving Database: db.qdb"), 7);
  EXPECT_EQ(FeedbackRecorder::countOf("edited"), 7);
  EXPECT_EQ(FeedbackRecorder::events.back(), "edited");
  // Bytewise order ("A" before "b"), newest first in the list.
  EXPECT_EQ(listNames(db), (std::vector<std::string>{"c.bmp", "b.bmp", "a.bmp"}));
  EXPECT_EQ(db.count, 3);
  EXPECT_EQ(dir.read("db.qdb").size(), 3 * kDatabaseEntryBytes);
  EXPECT_EQ(scan.lastPath(), dir.file("pics/read.me"));
}

// The file is replaced (a new inode) by every save that writes; an entry that adds nothing
// keeps the file the last save wrote, unless that file is gone or differs in size.
TEST_F(DirectoryScanTest, OnlyStepsThatAddAMiniPicRewriteTheFile) {
  dir.write("pics/a.bmp", detailedBmp(4, 3, 1));
  dir.write("pics/b.txt", std::string("text"));
  dir.write("pics/c.txt", std::string("text"));
  ASSERT_TRUE(scan.start(dir.file("pics/a.bmp").c_str()));
  auto inode = [&] {
    struct stat st {};
    return stat(dir.file("db.qdb").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  scan.step(db, 0);  // "." adds nothing, yet the first step creates the file
  const auto first = inode();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(dir.read("db.qdb").size(), 0u);
  scan.step(db, 0);  // ".."
  EXPECT_EQ(inode(), first);
  scan.step(db, 0);  // a.bmp
  const auto second = inode();
  EXPECT_NE(second, first);
  EXPECT_EQ(dir.read("db.qdb").size(), kDatabaseEntryBytes);
  dir.write("db.qdb", std::string("short"));  // changed behind the scan's back
  scan.step(db, 0);  // b.txt: the file no longer holds the list, so it is written again
  EXPECT_EQ(dir.read("db.qdb").size(), kDatabaseEntryBytes);
  const auto third = inode();
  scan.step(db, 0);  // c.txt
  EXPECT_EQ(inode(), third);
  EXPECT_FALSE(scan.active());
  EXPECT_EQ(FeedbackRecorder::countOf("status:Saving Database: db.qdb"), 5);
}

TEST_F(DirectoryScanTest, AnEntryThatCannotBeReadDoesNotStopTheScan) {
  dir.write("pics/broken.bmp", std::string("not a picture"));
  dir.write("pics/z.bmp", detailedBmp(3, 3));
  ASSERT_TRUE(scan.start(dir.file("pics/z.bmp").c_str()));
  EXPECT_EQ(runScan(), 4);
  EXPECT_EQ(FeedbackRecorder::countOf("status:Loading: broken.bmp"), 1);
  EXPECT_EQ(listNames(db), std::vector<std::string>{"z.bmp"});
}

// The file's inode: a save that writes replaces the file.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Beyond the small database, saves come at most once a second (of the clock the steps are
// given), the first at once and the last with the last entry; the file is then the one a
// save after every entry leaves, and "Saving Database" marks each save made.
TEST_F(DirectoryScanTest, LargeDatabasesAreSavedAtMostOnceASecondAndAtTheEnd) {
  for (int i = 0; i < 12; ++i) dir.write("pics/p" + std::to_string(10 + i) + ".bmp", detailedBmp(6 + i % 3, 4, i));
  // The file a save after every entry leaves: every picture, newest first.
  {
    MiniPicDatabase reference("reference.qdb");
    DirectoryScan everyEntry;
    ASSERT_TRUE(everyEntry.start(dir.file("pics/p10.bmp").c_str()));
    while (everyEntry.active()) everyEntry.step(reference, 0);
    ASSERT_EQ(reference.count, 12);
  }
  FeedbackRecorder::install();
  WorkerPool pool(4);
  scan.setSaveEveryEntryUpTo(3);
  ASSERT_TRUE(scan.start(dir.file("pics/p10.bmp").c_str(), &pool));
  // Entries 250 ms apart: ".", "..", three pictures saved one by one (the skipped ".."
  // writes nothing), then saves at 1250 (the first past three MiniPics), 2250 and with the
  // last entry at 3250 ms.
  std::vector<int> savesAt, writesAt;
  for (int entry = 0; entry < 14; ++entry) {
    const ino_t before = inodeOf(dir.file("db.qdb"));
    const long saves = FeedbackRecorder::countOf("status:Saving Database: db.qdb");
    const ScanStep step = scan.step(db, static_cast<std::uint32_t>(250 * entry));
    EXPECT_TRUE(step.taken);
    EXPECT_EQ(step.ended, entry == 13);
    if (FeedbackRecorder::countOf("status:Saving Database: db.qdb") != saves) savesAt.push_back(250 * entry);
    if (inodeOf(dir.file("db.qdb")) != before) writesAt.push_back(250 * entry);
  }
  EXPECT_EQ(savesAt, (std::vector<int>{0, 250, 500, 750, 1000, 1250, 2250, 3250}));
  EXPECT_EQ(writesAt, (std::vector<int>{0, 500, 750, 1000, 1250, 2250, 3250}));
  EXPECT_FALSE(scan.active());
  EXPECT_EQ(dir.read("db.qdb"), dir.read("reference.qdb"));
  EXPECT_EQ(FeedbackRecorder::countOf("edited"), 14) << "one edit an entry";
}

// Ending a scan part of the way (the program closing) saves the entries taken and not yet
// saved, once; with nothing taken since the last save nothing is written.
TEST_F(DirectoryScanTest, FinishingPartOfTheWaySavesWhatWasTaken) {
  for (int i = 0; i < 8; ++i) dir.write("pics/p" + std::to_string(i) + ".bmp", detailedBmp(5, 4, i));
  WorkerPool pool(3);
  scan.setSaveEveryEntryUpTo(1);
  ASSERT_TRUE(scan.start(dir.file("pics/p0.bmp").c_str(), &pool));
  for (int entry = 0; entry < 6; ++entry) scan.step(db, 100);  // saves at most at the first
  ASSERT_TRUE(scan.active());
  scan.finish(db);
  EXPECT_FALSE(scan.active());
  EXPECT_EQ(db.count, 4);
  EXPECT_EQ(dir.read("db.qdb").size(), 4 * kDatabaseEntryBytes);
  const ino_t saved = inodeOf(dir.file("db.qdb"));
  scan.finish(db);  // no scan: nothing more
  EXPECT_EQ(inodeOf(dir.file("db.qdb")), saved);
}

TEST_F(DirectoryScanTest, AFolderThatCannotBeListedStartsNothing) {
  EXPECT_FALSE(scan.start(dir.file("no-such-folder/x.bmp").c_str()));
  EXPECT_FALSE(scan.active());
  EXPECT_TRUE(FeedbackRecorder::events.empty());
  scan.step(db, 0);  // an idle turn without a scan does nothing
  EXPECT_TRUE(FeedbackRecorder::events.empty());
}

// A FIFO named like a picture, or a folder, is skipped as "Skipping: <name>" without being
// opened: opening a FIFO for reading waits for a writer (which froze the scan, and the
// window with it). The fixture's writer keeps a scan that does open it from waiting forever.
TEST_F(DirectoryScanTest, EntriesThatAreNoRegularFilesAreSkippedUnopened) {
  FifoWithWriter fifo(dir.file("pics/Pipe.JPG"));
  ASSERT_TRUE(fifo.made());
  mkdir(dir.file("pics/folder.bmp").c_str(), 0755);
  dir.write("pics/z.bmp", detailedBmp(3, 3));
  ASSERT_TRUE(scan.start(dir.file("pics/z.bmp").c_str()));
  EXPECT_EQ(runScan(), 5);
  for (const char* skipped : {".", "..", "pipe.jpg", "folder.bmp"})
    EXPECT_EQ(FeedbackRecorder::countOf(std::string("status:Skipping: ") + skipped), 1) << skipped;
  EXPECT_EQ(FeedbackRecorder::countStartingWith("status:Loading: "), 1);  // z.bmp only
  EXPECT_EQ(listNames(db), std::vector<std::string>{"z.bmp"});
}

}  // namespace
