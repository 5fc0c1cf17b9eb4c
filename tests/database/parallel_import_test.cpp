// Importing with the files prepared ahead on worker threads: the same results, the same
// status texts in the same order and the same MiniPics in the same list order as importing
// them one by one, for every thread count.
#include "database/parallel_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/directory_listing.h"
#include "common/worker_pool.h"
#include "database/directory_scan.h"
#include "tests/builders/picture_builders.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/measuring_allocator.h"
#include "tests/support/temp_dir.h"

namespace {

struct ImportRun {
  std::vector<ImportResult> results;
  std::vector<std::string> events;
  MiniPicDatabase database;
};

// Everything of a MiniPic but its links.
bool sameRecord(const MiniPic& a, const MiniPic& b) {
  return a.landscape == b.landscape && std::memcmp(a.name, b.name, kNameBytes) == 0 &&
         std::memcmp(a.levels, b.levels, kLevelsBytes) == 0;
}

class ParallelImport : public ::testing::Test {
 protected:
  void SetUp() override {
    installAlignedHooks();
    // Pictures of every orientation and odd sizes, JPEG and BMP, among names that are
    // skipped and files that do not read.
    const struct {
      const char* name;
      int width, height;
      bool jpeg;
    } pictures[] = {
        {"Wide.BMP", 640, 240, false},  {"tall.bmp", 100, 400, false},  {"square.jpg", 96, 96, true},
        {"one.bmp", 1, 1, false},       {"edge.bmp", 65, 64, false},    {"photo1.jpg", 400, 300, true},
        {"photo2.jpg", 300, 400, true}, {"photo3.JPG", 333, 222, true}, {"thin.bmp", 3, 200, false},
        {"scanbmp", 50, 20, false},     {"photo4.jpg", 800, 600, true}, {"small.bmp", 5, 4, false},
    };
    unsigned seed = 1;
    for (const auto& p : pictures) {
      if (p.jpeg) dir.write(p.name, photoJpeg(p.width, p.height, seed));
      else dir.write(p.name, detailedBmp(p.width, p.height, static_cast<int>(seed)));
      ++seed;
    }
    dir.write("broken.jpg", std::string("not a picture at all"));
    std::vector<unsigned char> cut = detailedBmp(40, 30);
    cut.resize(80);
    dir.write("cut.bmp", cut);
    dir.write("notes.txt", std::string("text"));
    dir.write("anim.gif", std::string("GIF87a"));
    dir.write(std::string(70, 'l') + ".bmp", detailedBmp(7, 9, 5));
    mkdir(dir.file("folder.bmp").c_str(), 0755);
    std::vector<std::string> names;
    ASSERT_TRUE(listDirectory(dir.path(), names));
    for (const std::string& name : names) files.push_back({name, joinScanPath(dir.path(), name)});
  }
  // The plain way: importPictureFile for each file in turn.
  void importOneByOne() {
    FeedbackRecorder::install();
    for (const ImportFile& f : files)
      oneByOne.results.push_back(importPictureFile(oneByOne.database, f.fileTitle.c_str(), f.path.c_str()));
    oneByOne.events = FeedbackRecorder::events;
  }

  // The first count files prepared ahead on a pool of that many threads (0: no pool), then
  // the rest released unimported.
  void importAhead(int threads, std::size_t count) {
    ahead.database.clear();
    ahead.results.clear();
    FeedbackRecorder::install();
    WorkerPool pool(threads < 1 ? 1 : threads);
    ImportAhead* queue = startImportAhead(files, threads == 0 ? nullptr : &pool);
    ASSERT_NE(queue, nullptr);
    for (std::size_t i = 0; i < count; ++i) ahead.results.push_back(importNextFile(*queue, ahead.database));
    stopImportAhead(queue);
    ahead.events = FeedbackRecorder::events;
  }

  // The files ahead imported are the first of those imported one by one, in the same order.
  void expectSameAsOneByOne(int threads, std::size_t count) {
    ASSERT_EQ(ahead.results.size(), count);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(ahead.results[i], oneByOne.results[i]) << threads << ": " << files[i].fileTitle;
    // The texts of the first count files, in order: two for an imported file, one else.
    std::size_t texts = 0;
    for (std::size_t i = 0; i < count; ++i) texts += oneByOne.results[i] == ImportResult::Imported ? 2 : 1;
    ASSERT_LE(texts, oneByOne.events.size());
    EXPECT_EQ(ahead.events,
              std::vector<std::string>(oneByOne.events.begin(), oneByOne.events.begin() + static_cast<long>(texts)))
        << threads;
    // Newest first: ahead's list is the tail of the full one-by-one list.
    std::vector<const MiniPic*> full, part;
    for (const MiniPic* m = oneByOne.database.head; m; m = m->next) full.push_back(m);
    for (const MiniPic* m = ahead.database.head; m; m = m->next) part.push_back(m);
    ASSERT_EQ(ahead.database.count, static_cast<std::int32_t>(part.size()));
    ASSERT_LE(part.size(), full.size());
    const std::size_t skip = full.size() - part.size();
    for (std::size_t i = 0; i < part.size(); ++i)
      EXPECT_TRUE(sameRecord(*part[i], *full[skip + i])) << threads << ": " << part[i]->name;
    const std::vector<std::string> names = listNames(oneByOne.database);
    EXPECT_EQ(listNames(ahead.database),
              std::vector<std::string>(names.begin() + static_cast<long>(skip), names.end()));
  }

  TempDir dir;
  std::vector<ImportFile> files;
  ImportRun oneByOne, ahead;
};

TEST_F(ParallelImport, EveryThreadCountGivesTheOneByOneResult) {
  importOneByOne();
  // The fixture covers every outcome.
  for (ImportResult r : {ImportResult::Imported, ImportResult::Skipped, ImportResult::Unreadable})
    EXPECT_NE(std::find(oneByOne.results.begin(), oneByOne.results.end(), r), oneByOne.results.end());
  EXPECT_EQ(oneByOne.database.count, 13);
  for (int threads : {0, 1, 2, 7, 32}) {
    importAhead(threads, files.size());
    expectSameAsOneByOne(threads, files.size());
  }
}

// Stopping part of the way releases what the workers prepared beyond it; the database holds
// exactly the files imported so far.
TEST_F(ParallelImport, StoppingEarlyKeepsOnlyWhatWasImported) {
  importOneByOne();
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
    importAhead(6, count);
    expectSameAsOneByOne(6, count);
  }
}

// A run-length BMP of a few hundred bytes that decodes to a width x height picture: its
// palette's first colour everywhere (seed sets it) but for one run in the bottom row.
std::vector<unsigned char> runLengthBomb(int width, int height, int seed) {
  std::vector<unsigned char> b;
  auto u16 = [&](unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const std::uint32_t offset = 54 + 256 * 4;
  b.push_back('B');
  b.push_back('M');
  u32(offset + 6);
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<std::uint32_t>(width));
  u32(static_cast<std::uint32_t>(height));
  u16(1);
  u16(8);
  u32(1 /* RLE8 */);
  u32(6);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  for (int i = 0; i < 256; ++i) {
    b.push_back(static_cast<unsigned char>(seed * 37 + i));
    b.push_back(static_cast<unsigned char>(seed * 11));
    b.push_back(static_cast<unsigned char>(255 - seed * 5 - i));
    b.push_back(0);
  }
  for (int c : {200, 3, 0, 1, 0, 1}) b.push_back(static_cast<unsigned char>(c));  // a run of 200, then the end
  return b;
}

// Files claiming big pictures in a few bytes each, prepared on 8 threads: what the files in
// hand hold through the allocation hooks stays within the budget but for the earliest
// file's share, and the database is the one the files give one by one.
TEST(ImportMemoryBudget, BombFilesStayWithinTheBudget) {
  TempDir dir;
  constexpr int kSide = 2048;  // 16 MiB of pixels each
  constexpr std::size_t kPicture = std::size_t{kSide} * kSide * 4;
  std::vector<ImportFile> files;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "bomb" + std::to_string(10 + i) + ".bmp";
    dir.write(name, runLengthBomb(kSide, kSide, i));
    files.push_back({name, dir.file(name)});
  }
  dir.write("small.bmp", detailedBmp(40, 30, 3));
  files.push_back({"small.bmp", dir.file("small.bmp")});

  MeasuringAllocator::install(0);
  MiniPicDatabase plain;
  for (const ImportFile& f : files) importPictureFile(plain, f.fileTitle.c_str(), f.path.c_str());
  ASSERT_EQ(plain.count, 13);

  struct Case {
    const char* why;
    std::size_t budget;
    std::size_t ceiling;  // of the bytes held at once
  } const cases[] = {
      {"room for one picture", kPicture + kPicture / 2, 2 * kPicture + kPicture / 2},
      {"room for two", 2 * kPicture + kPicture / 2, 3 * kPicture + kPicture / 2},
      {"less than one picture: one at a time", kPicture / 4, kPicture + kPicture / 2},
  };
  for (const Case& c : cases) {
    MeasuringAllocator::install(0);
    WorkerPool pool(8);
    MiniPicDatabase database;
    ImportAhead* ahead = startImportAhead(files, &pool, c.budget);
    ASSERT_NE(ahead, nullptr);
    for (std::size_t i = 0; i < files.size(); ++i) importNextFile(*ahead, database);
    stopImportAhead(ahead);
    {
      std::lock_guard<std::mutex> hold(MeasuringAllocator::lock);
      EXPECT_LE(MeasuringAllocator::peak, c.ceiling) << c.why;
      EXPECT_EQ(MeasuringAllocator::live, 0u) << c.why;
    }
    ASSERT_EQ(database.count, plain.count) << c.why;
    for (const MiniPic *a = database.head, *b = plain.head; a && b; a = a->next, b = b->next)
      EXPECT_TRUE(sameRecord(*a, *b)) << c.why << ": " << a->name;
  }
  installAlignedHooks();
}

TEST_F(ParallelImport, AnEmptyListImportsNothing) {
  WorkerPool pool(4);
  ImportAhead* queue = startImportAhead({}, &pool);
  ASSERT_NE(queue, nullptr);
  stopImportAhead(queue);
  stopImportAhead(nullptr);
}

}  // namespace
