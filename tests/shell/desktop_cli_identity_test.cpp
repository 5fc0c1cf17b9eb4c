// The desktop program and the batch tool on the same inputs: the same database bytes after
// a directory import, and the same mosaic bytes for the same seed (the desktop's tick count).
#include <filesystem>

#include "common/generator.h"
#include "database/directory_scan.h"
#include "platform/platform.h"
#include "shell/engine_wiring.h"
#include "shell_fixture.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

class DesktopCliIdentityTest : public ShellTestInFolder {
 protected:
  void SetUp() override {
    ShellTestInFolder::SetUp();
    installEngineControls();
  }
  // A picture with its own colours and a structure the comparators can tell apart.
  void savePattern(const std::string& path, int width, int height, int seed) {
    PixelImage* p = newPicture(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = p->pixels + (static_cast<std::size_t>(y) * width + x) * 4;
        px[0] = static_cast<std::uint8_t>(x * (seed + 3) + y * 5);
        px[1] = static_cast<std::uint8_t>((x ^ y) * (seed + 1));
        px[2] = static_cast<std::uint8_t>(seed * 37 + y * 2);
      }
    ASSERT_EQ(savePicture(p, path.c_str()), SaveResult::Written);
    freePicture(p);
  }
  // Turns the loop until neither job is active (or a bound is reached).
  void runJobs() {
    int exitCode = 0;
    for (int turns = 0; turns < 100000 && (desktop().scan.active() || desktop().run.active()); ++turns)
      ASSERT_TRUE(loopTurn(exitCode));
  }
};

TEST_F(DesktopCliIdentityTest, SameDatabaseAndSameMosaicAsTheBatchTool) {
  std::filesystem::create_directory(dir_.file("pics"));
  for (int i = 0; i < 9; ++i) {
    const bool portrait = i % 3 != 0;
    savePattern(dir_.file("pics/p" + std::to_string(i) + ".bmp"), portrait ? 30 : 40, portrait ? 40 : 30, i);
  }
  dir_.write("pics/notes.txt", std::string("not a picture"));
  savePattern(dir_.file("target.bmp"), 64, 48, 11);

  // The desktop program: seeded by the tick count at start-up, as its entry point does.
  const std::uint32_t ticks = 424242;
  headless::setTickCount(ticks);
  desktop().generator.seed(platformTickCount());
  start();
  type(kDatabaseName, "desk");
  headless::answerChooser(dir_.file("pics/p0.bmp"), "p0.bmp");
  click(kAddDirectory);
  runJobs();
  // A database read back from its file holds its MiniPics in the reverse of the order they
  // were saved in, so compose from the file, as the batch tool does: type the name anew.
  type(kDatabaseName, "des");
  type(kDatabaseName, "desk");
  headless::answerChooser(dir_.file("target.bmp"), "target.bmp");
  click(kTargetChooser);
  type(kPictureScale, "2");
  click(kStartButton);
  ASSERT_TRUE(desktop().run.active());
  runJobs();
  ASSERT_EQ(headless::text(kStatusLine), "Finished! New version saved...");

  // The batch tool on the same files, seeded with the same number.
  ProgramResult r = cli({"--quiet", "import", "batch", "pics"}, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = cli({"--quiet", "compose", "batch", "target.bmp", "--scale", "2", "--seed", std::to_string(ticks), "--output",
           "batch.bmp"},
          dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::vector<unsigned char> deskDb = dir_.read("desk.qdb"), batchDb = dir_.read("batch.qdb");
  EXPECT_EQ(deskDb.size(), 9u * (1 + 16444));
  EXPECT_TRUE(deskDb == batchDb) << "database files differ";
  const std::vector<unsigned char> deskMosaic = dir_.read("QLTR_target.bmp");
  const std::vector<unsigned char> batchMosaic = dir_.read("batch.bmp");
  ASSERT_GT(deskMosaic.size(), 54u);
  EXPECT_TRUE(deskMosaic == batchMosaic) << "mosaics differ";
}

}  // namespace
