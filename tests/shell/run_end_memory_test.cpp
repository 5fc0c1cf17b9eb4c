// The end of a run in the desktop program, measured through the allocation hooks: the target
// is read again to be shown, but only after the mosaic has gone, so the two are never held
// at once (a large mosaic and its target together would double the peak).
#include <filesystem>

#include "shell/engine_wiring.h"
#include "shell_fixture.h"
#include "support/measuring_allocator.h"
#include "support/temp_dir.h"

namespace {

class RunEndMemory : public ShellTestInFolder {
 protected:
  void SetUp() override {
    ShellTestInFolder::SetUp();
    installEngineControls();
    start();
  }
};

TEST_F(RunEndMemory, TheMosaicIsReleasedBeforeTheTargetIsReadAgain) {
  constexpr int kWidth = 53, kHeight = 71;  // a size nothing else of the run allocates
  const std::size_t targetBytes = std::size_t{kWidth} * kHeight * 4;
  openDatabaseWith(3, false);
  PixelImage* p = gradientPicture(kWidth, kHeight);
  ASSERT_EQ(savePicture(p, dir_.file("t.bmp").c_str()), SaveResult::Written);
  freePicture(p);
  headless::answerChooser(dir_.file("t.bmp"), "t.bmp");
  click(kTargetChooser);

  MeasuringAllocator::install(targetBytes);
  click(kStartButton);
  ASSERT_TRUE(desktop().run.active());
  ASSERT_NE(desktop().run.mosaic(), nullptr);
  const std::size_t mosaicBytes =
      static_cast<std::size_t>(desktop().run.mosaic()->width) * desktop().run.mosaic()->height * 4;
  ASSERT_GT(mosaicBytes, 4 * targetBytes);  // the default scale, 3
  const long readsAtStart = MeasuringAllocator::watchedCount;

  int exitCode = 0;
  for (int turns = 0; desktop().run.active() && turns < 10000; ++turns) ASSERT_TRUE(loopTurn(exitCode));
  ASSERT_FALSE(desktop().run.active());
  ASSERT_EQ(MeasuringAllocator::watchedCount, readsAtStart + 1) << "the target is read once more, to be shown";
  // What was held when the target's pixels were made anew: everything but the mosaic.
  EXPECT_LT(MeasuringAllocator::liveAtWatched, mosaicBytes);
  EXPECT_EQ(headless::text(kStatusLine), "Finished! New version saved...");
  ASSERT_NE(desktop().preview.currentPicture, nullptr);
  EXPECT_EQ(desktop().preview.currentPicture->width, kWidth);
  setAllocationHooks(alignedAllocate, alignedRelease);
}

}  // namespace
