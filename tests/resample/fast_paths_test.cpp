// The fast forms of filters 1 and 2 (precomputed spans and pieces, rows shared among
// threads for large outputs) against the literal reference and the plain filters, byte for
// byte, on sizes large enough to use every thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "common/aligned_buffer.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "imagefile/pixel_image.h"
#include "reference_resampler.h"
#include "resample/resample.h"
#include "resample/resample_window.h"

namespace {

// The threads large outputs are shared among: every hardware thread, or QUILTORA_THREADS.
WorkerPool& resamplePool() {
  static WorkerPool pool(availableThreads());
  return pool;
}

struct Case {
  int sw, sh, w, h;
};

// Blocks that come filled with a pattern, not the zeros of fresh pages: a picture the
// resampler does not clear itself shows it in the bytes no filter writes.
void* dirtyAllocate(std::size_t bytes) {
  void* block = alignedAllocate(bytes);
  if (block != nullptr) std::memset(block, 0xA5, bytes);
  return block;
}

class FastPaths : public ::testing::Test {
 protected:
  void SetUp() override { setAllocationHooks(dirtyAllocate, alignedRelease); }
  void TearDown() override { setAllocationHooks(alignedAllocate, alignedRelease); }

  // A source with noise, smooth parts and runs of 0 and 255, where sums run to the edges.
  static ReferencePicture sourcePicture(int width, int height, std::mt19937& random, int style = -1) {
    ReferencePicture s{width, height, {}};
    s.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    if (style < 0) style = static_cast<int>(random() % 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k) {
          std::uint8_t v;
          if (style == 0) v = static_cast<std::uint8_t>(random());
          else if (style == 1) v = static_cast<std::uint8_t>((x * (k + 3) + y * 7) & 255);
          else v = ((x / 5 + y / 3 + k) & 1) ? 255 : static_cast<std::uint8_t>(250 + random() % 6);
          s.pixels[(static_cast<std::size_t>(y) * width + x) * 4 + k] = v;
        }
    return s;
  }

  static PixelImage* asPicture(const ReferencePicture& r) {
    PixelImage* p = newPicture(r.width, r.height);
    if (p != nullptr) std::memcpy(p->pixels, r.pixels.data(), r.pixels.size());
    return p;
  }

  // resamplePicture against the plain filter run directly, and against the reference when
  // asked; the source must come back unchanged.
  static void expectSame(const ReferencePicture& r, const Case& c, ResampleFilter filter, ResampleAspect aspect,
                         bool withReference) {
    PixelImage* source = asPicture(r);
    ASSERT_NE(source, nullptr);
    PixelImage* fast = resamplePicture(source, c.w, c.h, filter, aspect, &resamplePool());
    PixelImage* plain = newPicture(c.w, c.h);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(plain, nullptr);
    const ResampleWindow window = placeWindow(c.sw, c.sh, c.w, c.h, aspect);
    if (filter == ResampleFilter::BoxAverage) boxAverage(*source, window, 0, *plain);
    else areaBilinear(*source, window, 0, *plain);
    const std::size_t bytes = static_cast<std::size_t>(c.w) * c.h * 4;
    const char* what = filter == ResampleFilter::BoxAverage ? "box" : "bilinear";
    EXPECT_EQ(std::memcmp(fast->pixels, plain->pixels, bytes), 0)
        << what << " " << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h << " aspect " << static_cast<int>(aspect);
    if (withReference) {
      const ReferencePicture expected =
          referenceResample(r, c.w, c.h, static_cast<int>(filter), static_cast<int>(aspect));
      EXPECT_EQ(std::memcmp(fast->pixels, expected.pixels.data(), bytes), 0)
          << what << " " << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h << " aspect "
          << static_cast<int>(aspect);
    }
    EXPECT_EQ(std::memcmp(source->pixels, r.pixels.data(), r.pixels.size()), 0);
    freePicture(plain);
    freePicture(fast);
    freePicture(source);
  }
  // The same for both filters and every aspect rule.
  static void expectSameEveryWay(const ReferencePicture& r, const Case& c, bool withReference) {
    for (ResampleFilter filter : {ResampleFilter::BoxAverage, ResampleFilter::AreaBilinear})
      for (ResampleAspect aspect : {ResampleAspect::Fit, ResampleAspect::Fill, ResampleAspect::Stretch})
        expectSame(r, c, filter, aspect, withReference);
  }
};

// Outputs of 262144 pixels and more share their rows among threads; random sizes around
// that line, enlarging and reducing, with every aspect rule, against the literal reference.
TEST_F(FastPaths, MatchLiteralReferenceOnLargeRandomPictures) {
  std::mt19937 random(1222);
  for (int round = 0; round < 10; ++round) {
    const Case c{1 + static_cast<int>(random() % 700), 1 + static_cast<int>(random() % 500),
                 300 + static_cast<int>(random() % 600), 300 + static_cast<int>(random() % 400)};
    const ReferencePicture r = sourcePicture(c.sw, c.sh, random);
    expectSameEveryWay(r, c, true);
  }
}

// Shapes where spans and pieces reach past the edges: one-pixel sources, long thin ones
// under fit (black margins, taps outside on both sides), sizes that do not divide, an
// enlargement by 3 as the composition setup makes it, and the MiniPic levels.
TEST_F(FastPaths, MatchPlainFiltersOnEdgeShapes) {
  std::mt19937 random(7);
  const Case cases[] = {
      {1, 1, 600, 600},       {1, 700, 2000, 150},  {700, 1, 150, 2000}, {3, 500, 1200, 300},
      {640, 480, 1920, 1440}, {321, 239, 963, 717}, {1024, 768, 64, 48}, {1024, 768, 4, 3},
      {768, 1024, 48, 64},    {999, 333, 513, 512}, {2, 2, 512, 512},    {5000, 3, 600, 600},
  };
  for (const Case& c : cases) {
    const ReferencePicture r = sourcePicture(c.sw, c.sh, random);
    expectSameEveryWay(r, c, false);
  }
}

// Boxes taller than 257 rows of bright pixels, whose column sums no longer fit 16 bits.
TEST_F(FastPaths, TallBrightBoxesSumInFull) {
  std::mt19937 random(3);
  for (const Case& c : {Case{3, 3000, 1, 1}, Case{40, 2000, 2, 3}, Case{7, 1030, 7, 2}}) {
    const ReferencePicture r = sourcePicture(c.sw, c.sh, random, 2);
    for (ResampleAspect aspect : {ResampleAspect::Fit, ResampleAspect::Fill, ResampleAspect::Stretch})
      expectSame(r, c, ResampleFilter::BoxAverage, aspect, true);
  }
}

}  // namespace
