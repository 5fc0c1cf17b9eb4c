// The directory scan: one entry a step, in listing order, a save and an edit told of every step.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/worker_pool.h"
#include "database/database_editing.h"
#include "database/directory_scan.h"
#include "database/parallel_import.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/fifo_fixture.h"
#include "tests/support/picture_gate.h"
#include "tests/support/sync_hooks.h"
#include "tests/support/temp_dir.h"

namespace {

class DirectoryScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installAlignedHooks();
    mkdir(dir.file("pics").c_str(), 0755);
    FeedbackRecorder::install();
    // An entry a step: the steps below are counted and timed by entry.
    scan.setEntryWait(kGiveUp);
  }
  int runScan() {
    int steps = 0;
    while (scan.active() && steps < 100) {
      scan.step(db, 0);
      ++steps;
    }
    return steps;
  }
  // Takes entries first to end (or to the scan's end), 250 ms apart, waiting after each step
  // for a save behind the steps to be written, so that the next step ends it.
  void stepWaitingForSaves(int first, int end) {
    for (int entry = first; entry < end && scan.active(); ++entry) {
      scan.step(db, static_cast<std::uint32_t>(250 * entry));
      scan.waitForSaveWritten();
    }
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
  scan.step(db, 0);                           // b.txt: the file no longer holds the list, so it is written again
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

// The file a scan that saves after every entry leaves of the folder of firstFile, under name.
void scanSavingEveryEntry(const std::string& firstFile, const char* name) {
  MiniPicDatabase reference(name);
  DirectoryScan everyEntry;
  ASSERT_TRUE(everyEntry.start(firstFile.c_str()));
  while (everyEntry.active()) everyEntry.step(reference, 0);
}

// A save's texts come together: each "Saving Database" is followed at once by its end.
void expectSaveTextsTogether(const std::vector<std::string>& events) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i] != "status:Saving Database: db.qdb") continue;
    ASSERT_LT(i + 1, events.size());
    EXPECT_TRUE(events[i + 1] == "status:" || events[i + 1] == "status:Cannot save database: db.qdb")
        << "after the save's first text at " << i << ": " << events[i + 1];
  }
}

// Saves: when a step began one behind it, and when a step showed one (its texts come from
// the step that ends it, after that step's entry's texts, before the edit told of).
struct SaveTimes {
  std::vector<int> begunAt, shownAt;
  std::vector<int> writtenAt;  // the file replaced by the step or behind it, before the next
};

// Steps through the whole scan, entries stepMs apart, waiting after each step for a save
// behind the steps to be written, so that the next step ends it.
SaveTimes stepThrough(DirectoryScan& scan, MiniPicDatabase& db, const std::string& file, int stepMs) {
  SaveTimes times;
  for (int entry = 0; scan.active() && entry < 1000; ++entry) {
    const int now = stepMs * entry;
    const ino_t before = inodeOf(file);
    const std::size_t eventsBefore = FeedbackRecorder::events.size();
    const bool wasSaving = scan.savingBehind();
    const ScanStep step = scan.step(db, static_cast<std::uint32_t>(now));
    const std::vector<std::string> events(FeedbackRecorder::events.begin() + static_cast<long>(eventsBefore),
                                          FeedbackRecorder::events.end());
    const auto saving = std::find(events.begin(), events.end(), "status:Saving Database: db.qdb");
    if (saving != events.end()) {
      times.shownAt.push_back(now);
      for (auto e = saving; e != events.end(); ++e)
        EXPECT_EQ(e->rfind("status:Loading", 0), std::string::npos) << "an entry's text after the save's at " << now;
    }
    if (!wasSaving && scan.savingBehind()) times.begunAt.push_back(now);
    // A step after the last entry takes none and tells of no edit.
    if (step.taken) EXPECT_TRUE(!events.empty() && events.back() == "edited") << "at " << now;
    else EXPECT_EQ(std::count(events.begin(), events.end(), "edited"), 0) << "at " << now;
    scan.waitForSaveWritten();
    if (inodeOf(file) != before) times.writtenAt.push_back(now);
  }
  return times;
}

// Beyond the small database, saves begin at most once a second (of the clock the steps are
// given), the first at once, behind the steps, and each is ended by the step after it is
// written; the last entry begins the last save, and the step after it ends it and the scan.
// The file is then the one a save after every entry leaves, and "Saving Database" marks
// each save made, its texts together.
TEST_F(DirectoryScanTest, LargeDatabasesAreSavedBehindTheStepsOnceASecondAndAtTheEnd) {
  for (int i = 0; i < 12; ++i) dir.write("pics/p" + std::to_string(10 + i) + ".bmp", detailedBmp(6 + i % 3, 4, i));
  scanSavingEveryEntry(dir.file("pics/p10.bmp"), "reference.qdb");
  FeedbackRecorder::install();
  WorkerPool pool(4);
  scan.setSaveEveryEntryUpTo(3);
  ASSERT_TRUE(scan.start(dir.file("pics/p10.bmp").c_str(), &pool));
  // Entries 250 ms apart: ".", "..", three pictures saved one by one (the skipped ".."
  // writes nothing), then saves begun at 1250 (the first past three MiniPics), 2250 and by
  // the last entry at 3250 ms, each written behind the step that began it and shown by the
  // step after.
  const SaveTimes times = stepThrough(scan, db, dir.file("db.qdb"), 250);
  EXPECT_EQ(times.begunAt, (std::vector<int>{1250, 2250, 3250}));
  EXPECT_EQ(times.shownAt, (std::vector<int>{0, 250, 500, 750, 1000, 1500, 2500, 3500}));
  EXPECT_EQ(times.writtenAt, (std::vector<int>{0, 500, 750, 1000, 1250, 2250, 3250}));
  EXPECT_FALSE(scan.active());
  EXPECT_FALSE(scan.savingBehind());
  EXPECT_EQ(dir.read("db.qdb"), dir.read("reference.qdb"));
  EXPECT_EQ(FeedbackRecorder::countOf("edited"), 14) << "one edit an entry";
  EXPECT_EQ(FeedbackRecorder::countOf("status:"), 8) << "every save ended well";
  expectSaveTextsTogether(FeedbackRecorder::events);
}

// A save behind the steps holds nobody up: while its sync is held, the steps go on taking
// entries and begin no other save, the last entry included, after which the scan stays
// active; only the scan's end when the program closes waits for it. Either way the entries
// taken since are saved after it.
TEST_F(DirectoryScanTest, NoStepWaitsForASaveBehindButTheClose) {
  for (int i = 0; i < 12; ++i) dir.write("pics/p" + std::to_string(10 + i) + ".bmp", detailedBmp(5 + i % 4, 4, i));
  scanSavingEveryEntry(dir.file("pics/p10.bmp"), "reference.qdb");
  struct Case {
    const char* why;
    int closeAfter;  // entries; 0: to the last
  } const cases[] = {{"the last entry", 0}, {"closing after ten entries", 10}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("db.qdb"));
    MiniPicDatabase scanned("db.qdb");
    WorkerPool pool(3);
    DirectoryScan held;
    held.setSaveEveryEntryUpTo(3);
    held.setEntryWait(kGiveUp);
    FeedbackRecorder::install();
    SyncGate gate;
    ASSERT_TRUE(held.start(dir.file("pics/p10.bmp").c_str(), &pool)) << c.why;
    // ".", "..", p10 to p12 saved one by one; p13 begins the save behind.
    for (int entry = 0; entry < 6; ++entry) held.step(scanned, static_cast<std::uint32_t>(250 * entry));
    ASSERT_TRUE(held.savingBehind()) << c.why;
    ASSERT_TRUE(gate.waitUntilHeld()) << c.why;
    const long savesShown = FeedbackRecorder::countOf("status:Saving Database: db.qdb");
    // Then every entry but the last (of 14), or the entries before the close.
    const int stepsHeld = c.closeAfter != 0 ? c.closeAfter : 13;
    for (int entry = 6; entry < stepsHeld; ++entry) {
      held.step(scanned, static_cast<std::uint32_t>(250 * entry));
      EXPECT_TRUE(held.savingBehind()) << c.why << ", entry " << entry;
    }
    // Every one of those steps came back with the save still held, and none began another.
    EXPECT_EQ(gate.held(), 1) << c.why;
    EXPECT_FALSE(gate.isOpen()) << c.why;
    EXPECT_EQ(FeedbackRecorder::countOf("status:Saving Database: db.qdb"), savesShown) << c.why;
    EXPECT_EQ(dir.read("db.qdb").size(), 3 * kDatabaseEntryBytes) << c.why;
    const int taken = scanned.count + (c.closeAfter != 0 ? 0 : 1);
    if (c.closeAfter == 0) {
      const ScanStep last = held.step(scanned, 250 * 13);
      EXPECT_TRUE(last.taken && !last.ended) << c.why;
      EXPECT_TRUE(held.active()) << c.why << ": the scan waits for its saves";
      EXPECT_TRUE(held.savingBehind()) << c.why;
      EXPECT_EQ(gate.held(), 1) << c.why << ": the last entry waited for nothing";
      EXPECT_FALSE(gate.isOpen()) << c.why;
    }
    gate.openAfter(std::chrono::milliseconds(100));
    if (c.closeAfter != 0) {
      held.finish(scanned);
    } else {
      // Each step after the last entry waits a little for the save, then gives the loop back.
      for (int turn = 0; held.active() && turn < 100000; ++turn) {
        const ScanStep after = held.step(scanned, 250 * 14);
        EXPECT_FALSE(after.taken) << c.why;
      }
    }
    EXPECT_TRUE(gate.isOpen()) << c.why << ": it waited for the save";
    EXPECT_FALSE(gate.timedOut()) << c.why;
    EXPECT_FALSE(held.active()) << c.why;
    EXPECT_FALSE(held.savingBehind()) << c.why;
    EXPECT_EQ(scanned.count, taken) << c.why;
    // The held save's texts, then the texts of the save of what came after it.
    const std::vector<std::string>& events = FeedbackRecorder::events;
    ASSERT_GE(events.size(), 4u) << c.why;
    EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()),
              (std::vector<std::string>{"status:Saving Database: db.qdb", "status:", "status:Saving Database: db.qdb",
                                        "status:"}))
        << c.why;
    if (c.closeAfter == 0) EXPECT_EQ(dir.read("db.qdb"), dir.read("reference.qdb")) << c.why;
    else EXPECT_EQ(dir.read("db.qdb").size(), static_cast<std::size_t>(taken) * kDatabaseEntryBytes) << c.why;
  }
}

// A save behind the steps that fails (its sync refused) shows so when it ends, and the
// list is saved again when the next save is due, though no entry added anything since.
TEST_F(DirectoryScanTest, AFailedSaveBehindTheStepsIsTriedAgainWhenTheNextIsDue) {
  for (int i = 0; i < 4; ++i) dir.write("pics/p" + std::to_string(10 + i) + ".bmp", detailedBmp(6, 5 + i, i));
  for (int i = 0; i < 8; ++i) dir.write("pics/t" + std::to_string(i) + ".txt", std::string("text"));
  scanSavingEveryEntry(dir.file("pics/p10.bmp"), "reference.qdb");
  FeedbackRecorder::install();
  WorkerPool pool(3);
  scan.setSaveEveryEntryUpTo(3);
  ASSERT_TRUE(scan.start(dir.file("pics/p10.bmp").c_str(), &pool));
  for (int entry = 0; entry < 5; ++entry) scan.step(db, static_cast<std::uint32_t>(250 * entry));
  ASSERT_EQ(db.count, 3);
  std::vector<bool> saved;
  {
    SyncFailures fail(1);
    scan.step(db, 1250);  // p13, the last picture: the save behind begins and fails
    ASSERT_TRUE(scan.savingBehind());
    scan.waitForSaveWritten();
    EXPECT_EQ(fail.left(), 0);
  }
  const std::size_t failedAt = FeedbackRecorder::events.size();
  for (int entry = 6; entry < 11; ++entry) {
    saved.push_back(scan.step(db, static_cast<std::uint32_t>(250 * entry)).saved);
    scan.waitForSaveWritten();
  }
  // t0 at 1500 ends the failed save; t3 at 2250 begins the next, which t4 ends.
  EXPECT_EQ(saved, (std::vector<bool>{false, false, false, false, true}));
  const std::vector<std::string> after(FeedbackRecorder::events.begin() + static_cast<long>(failedAt),
                                       FeedbackRecorder::events.end());
  EXPECT_EQ(after[0], "status:Skipping: t0.txt");
  EXPECT_EQ(after[1], "status:Saving Database: db.qdb");
  EXPECT_EQ(after[2], "status:Cannot save database: db.qdb");
  EXPECT_EQ(std::count(after.begin(), after.end(), "status:Saving Database: db.qdb"), 2);
  ASSERT_TRUE(scan.active());
  EXPECT_EQ(dir.read("db.qdb"), dir.read("reference.qdb")) << "saved again before the scan ends";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".qltr-", 0), std::string::npos)
        << "left behind: " << entry.path();
  runScan();
  EXPECT_EQ(dir.read("db.qdb"), dir.read("reference.qdb"));
}

// The last save after the last entry is made once: when it fails the scan still ends, with
// the failure shown and every entry in the list for the next save, and no step waits.
TEST_F(DirectoryScanTest, TheLastSaveIsMadeOnceThoughItFails) {
  for (int i = 0; i < 6; ++i) dir.write("pics/p" + std::to_string(10 + i) + ".bmp", detailedBmp(6, 4, i));
  WorkerPool pool(3);
  scan.setSaveEveryEntryUpTo(3);
  ASSERT_TRUE(scan.start(dir.file("pics/p10.bmp").c_str(), &pool));
  // ".", "..", p10 to p14: p13 at 1250 ms begins a save, which p14 ends.
  stepWaitingForSaves(0, 7);
  ASSERT_FALSE(scan.savingBehind());
  const auto before = dir.read("db.qdb");
  SyncFailures fail(1000);
  const std::size_t eventsBefore = FeedbackRecorder::events.size();
  const ScanStep last = scan.step(db, 250 * 7);  // p15 begins the last save
  EXPECT_TRUE(last.taken && !last.ended);
  ASSERT_TRUE(scan.savingBehind());
  int after = 0;
  for (; scan.active() && after < 100000; ++after) EXPECT_FALSE(scan.step(db, 250 * 8).taken);
  EXPECT_FALSE(scan.active());
  EXPECT_FALSE(scan.savingBehind());
  EXPECT_LT(fail.left(), 1000) << "the last save was made";
  EXPECT_EQ(db.count, 6);
  EXPECT_EQ(dir.read("db.qdb"), before) << "the failed save replaced nothing";
  const std::vector<std::string> events(FeedbackRecorder::events.begin() + static_cast<long>(eventsBefore),
                                        FeedbackRecorder::events.end());
  EXPECT_EQ(std::count(events.begin(), events.end(), "status:Saving Database: db.qdb"), 1);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back(), "status:Cannot save database: db.qdb");
}

// Another program's save between two saves of the scan is brought in by the next save
// behind the steps: its record comes right behind the scan's entries since the last save,
// and stays in the file and the list to the end.
TEST_F(DirectoryScanTest, AnotherProgramsChangeDuringTheScanIsKept) {
  for (int i = 0; i < 12; ++i) dir.write("pics/p" + std::to_string(10 + i) + ".bmp", detailedBmp(6, 4 + i % 2, i));
  WorkerPool pool(3);
  scan.setSaveEveryEntryUpTo(3);
  ASSERT_TRUE(scan.start(dir.file("pics/p10.bmp").c_str(), &pool));
  // To p14 at 1500 ms: the save begun with p13 has ended, none is in flight.
  stepWaitingForSaves(0, 7);
  ASSERT_FALSE(scan.savingBehind());
  {
    MiniPicDatabase other("db.qdb");
    loadDatabase(other);
    ASSERT_EQ(other.count, 4);  // p10 to p13
    linkAtHead(other, makeMiniPic("other.bmp", 1, 99));
    ASSERT_TRUE(saveDatabase(other));
  }
  stepWaitingForSaves(7, 1000);
  // The save begun at 2250 ms found the change, with p14 to p17 taken since the last save.
  const std::vector<std::string> expected{"p21.bmp", "p20.bmp",   "p19.bmp", "p18.bmp", "p17.bmp", "p16.bmp", "p15.bmp",
                                          "p14.bmp", "other.bmp", "p13.bmp", "p12.bmp", "p11.bmp", "p10.bmp"};
  EXPECT_EQ(listNames(db), expected);
  MiniPicDatabase reloaded("db.qdb");
  loadDatabase(reloaded);
  EXPECT_EQ(listNames(reloaded), std::vector<std::string>(expected.rbegin(), expected.rend()));
}

// A database file of two names is written in place behind the steps too: both names keep
// the one file, which ends the scan as a save after every entry leaves it.
TEST_F(DirectoryScanTest, AHardLinkedDatabaseIsWrittenInPlaceBehindTheSteps) {
  for (int i = 0; i < 8; ++i) dir.write("pics/p" + std::to_string(10 + i) + ".bmp", detailedBmp(5, 6 + i % 3, i));
  scanSavingEveryEntry(dir.file("pics/p10.bmp"), "reference.qdb");
  dir.write("db.qdb", std::string());
  ASSERT_EQ(link(dir.file("db.qdb").c_str(), dir.file("second-name.qdb").c_str()), 0);
  const ino_t file = inodeOf(dir.file("db.qdb"));
  loadDatabase(db);
  FeedbackRecorder::install();
  WorkerPool pool(3);
  scan.setSaveEveryEntryUpTo(2);
  ASSERT_TRUE(scan.start(dir.file("pics/p10.bmp").c_str(), &pool));
  const SaveTimes times = stepThrough(scan, db, dir.file("db.qdb"), 250);
  EXPECT_EQ(times.begunAt, (std::vector<int>{1000, 2000})) << "the last, begun as 2000's ends, is not counted";
  EXPECT_TRUE(times.writtenAt.empty()) << "never replaced";
  EXPECT_EQ(inodeOf(dir.file("db.qdb")), file);
  EXPECT_EQ(inodeOf(dir.file("second-name.qdb")), file);
  EXPECT_EQ(dir.read("db.qdb"), dir.read("reference.qdb"));
  expectSaveTextsTogether(FeedbackRecorder::events);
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

// A step gives the loop back rather than wait long for an entry still being read (a photo of
// many megapixels takes a worker a few hundred milliseconds): it takes nothing and tells of
// nothing, and a later step takes the entry. The texts and the file are a waiting scan's.
TEST_F(DirectoryScanTest, AStepTakesNothingWhileItsEntryIsStillBeingRead) {
  dir.write("pics/a.bmp", detailedBmp(6, 4, 1));
  dir.write("pics/b.bmp", detailedBmp(4, 6, 2));
  scanSavingEveryEntry(dir.file("pics/a.bmp"), "reference.qdb");
  std::vector<std::string> waitingScan = FeedbackRecorder::events;
  for (std::string& text : waitingScan)
    if (text == "status:Saving Database: reference.qdb") text = "status:Saving Database: db.qdb";
  FeedbackRecorder::install();
  PictureGate gate;
  WorkerPool pool(3);
  scan.setEntryWait(kLongestStepWait);
  ASSERT_TRUE(scan.start(dir.file("pics/a.bmp").c_str(), &pool));
  EXPECT_TRUE(scan.step(db, 0).taken);  // "."
  EXPECT_TRUE(scan.step(db, 0).taken);  // ".."
  ASSERT_TRUE(gate.waitUntilHeld());
  const std::size_t eventsBefore = FeedbackRecorder::events.size();
  for (int turn = 0; turn < 3; ++turn) {
    const ScanStep waiting = scan.step(db, 0);
    EXPECT_FALSE(waiting.taken || waiting.saved || waiting.ended) << turn;
  }
  EXPECT_TRUE(scan.active());
  EXPECT_EQ(FeedbackRecorder::events.size(), eventsBefore) << "no text and no edit";
  EXPECT_EQ(db.count, 0);
  gate.open();
  int steps = 0;
  for (; scan.active() && steps < 100000; ++steps) scan.step(db, 0);
  EXPECT_GE(steps, 2);
  EXPECT_FALSE(scan.active());
  EXPECT_FALSE(gate.timedOut()) << "no step waited for the held picture";
  EXPECT_EQ(FeedbackRecorder::events, waitingScan);
  EXPECT_EQ(dir.read("db.qdb"), dir.read("reference.qdb"));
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
