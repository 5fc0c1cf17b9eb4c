// The saves of a large folder's scan through the window: written behind the loop's turns,
// so that the window goes on while one is written; closing waits for it and saves the rest;
// the batch tool's import into the same database during the scan is kept.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "database/directory_scan.h"
#include "shell/engine_wiring.h"
#include "shell_fixture.h"
#include "support/picture_gate.h"
#include "support/run_cli.h"
#include "support/sync_hooks.h"
#include "support/sync_trace_calls.h"
#include "support/temp_dir.h"

namespace {

class ScanSavesTest : public ShellTestInFolder {
 protected:
  void SetUp() override {
    ShellTestInFolder::SetUp();
    installEngineControls();
    start();
    std::filesystem::create_directory(dir_.file("pics"));
    for (int i = 0; i < 30; ++i) {
      PixelImage* p = gradientPicture(8 + i % 5, 6 + i % 3);
      EXPECT_EQ(savePicture(p, (dir_.file("pics/p") + std::to_string(100 + i) + ".bmp").c_str()), SaveResult::Written);
      freePicture(p);
    }
  }
  // The scan of pics into scan.qdb begun, saved after every entry up to five MiniPics.
  void startScan() {
    type(kDatabaseName, "scan");
    desktop().scan.setSaveEveryEntryUpTo(5);
    desktop().scan.setEntryWait(kGiveUp);  // an entry a turn: the turns are timed by entry
    headless::answerChooser(dir_.file("pics/p100.bmp"), "p100.bmp");
    click(kAddDirectory);
    ASSERT_TRUE(desktop().scan.active());
  }
  // One idle turn of the loop (a scan step) at now.
  void turnAt(std::uint32_t now) {
    int exitCode = 0;
    headless::setTickCount(now);
    ASSERT_TRUE(loopTurn(exitCode));
  }
  long savesShown() {
    const std::vector<std::string> texts = headless::textsSet(kStatusLine);
    return std::count(texts.begin(), texts.end(), "Saving Database: scan.qdb");
  }
  int count() { return desktop().database ? desktop().database->count : -1; }
};

// While the sync of a save is held, the loop goes on: it takes entries and delivers the
// messages posted, without beginning another save. Closing the window then waits for the
// held save and saves every entry taken after it.
TEST_F(ScanSavesTest, TheWindowGoesOnWhileASaveIsWrittenAndClosingWaitsForIt) {
  startScan();
  SyncGate gate;
  std::uint32_t now = 10000;
  while (desktop().scan.active() && !desktop().scan.savingBehind()) turnAt(now += 200);
  ASSERT_TRUE(gate.waitUntilHeld());
  ASSERT_EQ(count(), 6) << "the first entry past five MiniPics begins the first save behind";
  const long shown = savesShown();
  for (int turn = 0; turn < 12; ++turn) {
    headless::postScroll(kVerticalBar, ScrollRequest::LineDown);
    turnAt(now += 200);  // the message
    EXPECT_EQ(headless::waitingMessages(), 0);
    turnAt(now += 200);  // an entry
  }
  EXPECT_EQ(count(), 18);
  EXPECT_TRUE(desktop().scan.savingBehind());
  EXPECT_EQ(gate.held(), 1);
  EXPECT_EQ(savesShown(), shown);
  EXPECT_EQ(dir_.read("scan.qdb").size(), 5 * kDatabaseEntryBytes);

  gate.openAfter(std::chrono::milliseconds(100));
  headless::postClose();
  int exitCode = 0;
  ASSERT_TRUE(loopTurn(exitCode));
  EXPECT_TRUE(gate.isOpen());
  EXPECT_FALSE(gate.timedOut());
  EXPECT_FALSE(desktop().scan.active());
  EXPECT_EQ(dir_.read("scan.qdb").size(), 18 * kDatabaseEntryBytes) << "every picture taken is in the file";
  const std::vector<std::string> texts = headless::textsSet(kStatusLine);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(texts.end() - 4, texts.end()),
            (std::vector<std::string>{"Saving Database: scan.qdb", "", "Saving Database: scan.qdb", ""}));
}

// While a worker is still reading the next photo, the loop's turns take nothing and go on
// delivering the messages; once it is read the scan goes on to the same file.
TEST_F(ScanSavesTest, TheWindowGoesOnWhileAPhotoIsRead) {
  PictureGate gate;
  startScan();
  desktop().scan.setEntryWait(kLongestStepWait);
  std::uint32_t now = 10000;
  turnAt(now += 200);  // "."
  turnAt(now += 200);  // ".."
  ASSERT_TRUE(gate.waitUntilHeld());
  for (int turn = 0; turn < 5; ++turn) {
    headless::postScroll(kVerticalBar, ScrollRequest::LineDown);
    turnAt(now += 200);  // the message
    EXPECT_EQ(headless::waitingMessages(), 0);
    turnAt(now += 200);  // no entry: the photo is still being read
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(desktop().scan.active());
  }
  gate.open();
  for (int turn = 0; desktop().scan.active() && turn < 100000; ++turn) turnAt(now += 200);
  EXPECT_FALSE(gate.timedOut()) << "no turn waited for the held photo";
  EXPECT_EQ(count(), 30);
  EXPECT_EQ(dir_.read("scan.qdb").size(), 30 * kDatabaseEntryBytes);
}

// The batch tool imports into the database between two of the scan's saves: the scan's next
// save brings the record in, and the file at the end holds it and every picture of the folder.
TEST_F(ScanSavesTest, AnImportByTheBatchToolDuringTheScanIsKept) {
  std::filesystem::create_directory(dir_.file("extra"));
  PixelImage* p = gradientPicture(20, 10);
  ASSERT_EQ(savePicture(p, dir_.file("extra/extra.bmp").c_str()), SaveResult::Written);
  freePicture(p);
  startScan();
  std::uint32_t now = 10000;
  bool imported = false;
  while (desktop().scan.active()) {
    turnAt(now += 200);
    desktop().scan.waitForSaveWritten();
    if (!imported && count() > 8 && !desktop().scan.savingBehind()) {
      const ProgramResult r = cli({"--quiet", "import", "scan", "extra"}, dir_.path());
      ASSERT_EQ(r.exitCode, 0) << r.err;
      imported = true;
    }
  }
  ASSERT_TRUE(imported);
  EXPECT_EQ(count(), 31);
  MiniPicDatabase file("scan.qdb");
  loadDatabase(file);
  EXPECT_EQ(file.count, 31);
  int extras = 0;
  for (const MiniPic* m = file.head; m != nullptr; m = m->next) extras += std::string(m->name) == "extra.bmp";
  EXPECT_EQ(extras, 1);
}

}  // namespace
