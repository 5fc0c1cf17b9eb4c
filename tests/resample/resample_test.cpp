#include "resample/resample.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"
#include "reference_resampler.h"
#include "support/counting_allocator.h"

namespace {

// The threads large outputs are shared among: every hardware thread, or QUILTORA_THREADS.
WorkerPool& resamplePool() {
  static WorkerPool pool(availableThreads());
  return pool;
}

struct Bgr {
  int b, g, r;
  bool operator==(const Bgr&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bgr& c) {
  return os << "(" << c.b << ", " << c.g << ", " << c.r << ")";
}

class Resample : public ::testing::Test {
 protected:
  void SetUp() override { CountingAllocator::install(); }
  void TearDown() override {
    for (PixelImage* p : owned_) freePicture(p);
    EXPECT_EQ(CountingAllocator::live, 0);
    setAllocationHooks(alignedAllocate, alignedRelease);
  }

  // A picture released at the end of the test.
  PixelImage* keep(PixelImage* p) {
    if (p != nullptr) owned_.push_back(p);
    return p;
  }
  PixelImage* picture(int width, int height) { return keep(newPicture(width, height)); }
  PixelImage* uniform(int width, int height, Bgr c) {
    PixelImage* p = picture(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) set(p, x, y, c, 0);
    return p;
  }
  PixelImage* resample(const PixelImage* s, int w, int h, ResampleFilter filter, ResampleAspect aspect) {
    return keep(resamplePicture(s, w, h, filter, aspect, &resamplePool()));
  }

  static std::uint8_t* at(const PixelImage* p, int x, int y) {
    return p->pixels + (static_cast<std::size_t>(y) * p->width + x) * 4;
  }
  static void set(PixelImage* p, int x, int y, Bgr c, int fourth) {
    std::uint8_t* q = at(p, x, y);
    q[0] = static_cast<std::uint8_t>(c.b);
    q[1] = static_cast<std::uint8_t>(c.g);
    q[2] = static_cast<std::uint8_t>(c.r);
    q[3] = static_cast<std::uint8_t>(fourth);
  }
  static Bgr colour(const PixelImage* p, int x, int y) {
    const std::uint8_t* q = at(p, x, y);
    return {q[0], q[1], q[2]};
  }
  static int grey(const PixelImage* p, int x, int y) {
    const Bgr c = colour(p, x, y);
    EXPECT_TRUE(c.b == c.g && c.g == c.r) << c;
    return c.b;
  }
  // An 8 x 2 picture whose columns have the grey levels 0, 10, ..., 70; byte 3 marks the column.
  PixelImage* greyColumns() {
    PixelImage* p = picture(8, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) set(p, x, y, {10 * x, 10 * x, 10 * x}, 100 + x);
    return p;
  }

 private:
  std::vector<PixelImage*> owned_;
};

// Box average: a 640 x 480 picture made 64 x 48 under fill has factor 0.1, step 10 and start
// (0, 0), so each output pixel is the truncated mean of its own 10 x 10 block.
TEST_F(Resample, BoxAverageOfTenByTenBlocks) {
  PixelImage* flat = uniform(640, 480, {200, 100, 50});
  PixelImage* out = resample(flat, 64, 48, ResampleFilter::BoxAverage, ResampleAspect::Fill);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->width, 64);
  ASSERT_EQ(out->height, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(colour(out, x, y), (Bgr{200, 100, 50})) << x << "," << y;

  PixelImage* varied = picture(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) set(varied, x, y, {(x * 7 + y * 3) % 256, (x ^ y) & 255, (x * y) % 251}, 0);
  out = resample(varied, 64, 48, ResampleFilter::BoxAverage, ResampleAspect::Fill);
  ASSERT_NE(out, nullptr);
  for (int by = 0; by < 48; ++by)
    for (int bx = 0; bx < 64; ++bx) {
      int sum[3] = {0, 0, 0};
      for (int y = by * 10; y < by * 10 + 10; ++y)
        for (int x = bx * 10; x < bx * 10 + 10; ++x)
          for (int k = 0; k < 3; ++k) sum[k] += at(varied, x, y)[k];
      ASSERT_EQ(colour(out, bx, by), (Bgr{sum[0] / 100, sum[1] / 100, sum[2] / 100})) << bx << "," << by;
      ASSERT_EQ(at(out, bx, by)[3], 0);
    }
}

// 3 x 2 made 2 x 1 under fill: step 1.5, window from (0, 0.25). Each box takes every pixel it
// touches in full, so the middle column counts in both boxes.
TEST_F(Resample, BoxAverageCountsTouchedPixelsInFull) {
  PixelImage* s = picture(3, 2);
  const int levels[2][3] = {{10, 20, 40}, {70, 110, 130}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) set(s, x, y, {levels[y][x], 255 - levels[y][x], 7}, 0);
  PixelImage* out = resample(s, 2, 1, ResampleFilter::BoxAverage, ResampleAspect::Fill);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(colour(out, 0, 0), (Bgr{(10 + 20 + 70 + 110) / 4, (245 + 235 + 185 + 145) / 4, 7}));
  EXPECT_EQ(colour(out, 1, 0), (Bgr{(20 + 40 + 110 + 130) / 4, (235 + 215 + 145 + 125) / 4, 7}));

  // 2 x 2 made 3 x 2 under fit: step 1, window from column -0.5. The first box starts below
  // 0 and takes column 0 only; the last reaches past the right edge, where column 2 counts
  // as black.
  PixelImage* pair = picture(2, 2);
  for (int y = 0; y < 2; ++y) {
    set(pair, 0, y, {100, 100, 100}, 0);
    set(pair, 1, y, {201, 201, 201}, 0);
  }
  out = resample(pair, 3, 2, ResampleFilter::BoxAverage, ResampleAspect::Fit);
  ASSERT_NE(out, nullptr);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(grey(out, 0, y), 100);
    EXPECT_EQ(grey(out, 1, y), 150);
    EXPECT_EQ(grey(out, 2, y), 100);
  }
}

// Bilinear blends the last column and row with the black beyond the source's edge.
TEST_F(Resample, AreaBilinearDarkensTheLastColumnAndRow) {
  PixelImage* flat = uniform(640, 480, {200, 100, 50});
  PixelImage* out = resample(flat, 64, 48, ResampleFilter::AreaBilinear, ResampleAspect::Fill);
  ASSERT_NE(out, nullptr);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      Bgr expected{200, 100, 50};
      if (x == 63 && y == 47) expected = {180, 90, 45};
      else if (x == 63 || y == 47) expected = {190, 95, 47};
      ASSERT_EQ(colour(out, x, y), expected) << x << "," << y;
      ASSERT_EQ(at(out, x, y)[3], 0);
    }
}

TEST_F(Resample, AreaBilinearUpscaleOfWhite) {
  PixelImage* white = uniform(2, 2, {255, 255, 255});
  PixelImage* out = resample(white, 4, 4, ResampleFilter::AreaBilinear, ResampleAspect::Fill);
  ASSERT_NE(out, nullptr);
  const int expected[4][4] = {{255, 255, 191, 63}, {255, 255, 191, 63}, {191, 191, 143, 47}, {63, 63, 47, 15}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(grey(out, x, y), expected[y][x]) << x << "," << y;
}

// Pieces that straddle a whole number: 3 x 1 made 2 x 1 stretched, step 1.5. Column 0 is
// [0, 1) between source columns 0 and 1 at midpoint 0.5 plus [1, 1.5) between 1 and 2 at
// 0.25; column 1 is [1.5, 2) between 1 and 2 at 0.75 plus [2, 3) between 2 and the black
// beyond at 0.5. The one row blends half and half with the black below.
TEST_F(Resample, AreaBilinearWeighsPiecesOfUnitSquares) {
  PixelImage* s = picture(3, 1);
  set(s, 0, 0, {240, 0, 200}, 0);
  set(s, 1, 0, {120, 120, 200}, 0);
  set(s, 2, 0, {0, 240, 200}, 0);
  PixelImage* out = resample(s, 2, 1, ResampleFilter::AreaBilinear, ResampleAspect::Stretch);
  ASSERT_NE(out, nullptr);
  // Blue, column 0: 0.5 x (0.5 x 240 + 0.5 x 120) x 2/3 + 0.5 x (0.75 x 120 + 0.25 x 0) x 1/3.
  EXPECT_EQ(colour(out, 0, 0), (Bgr{75, 45, 100}));
  EXPECT_EQ(colour(out, 1, 0), (Bgr{5, 75, 66}));
}

// The float sum of a box of four million unit squares drifts: for white it ends at about
// 256.1, which must give 255, not wrap round to 0.
TEST_F(Resample, AreaBilinearSumPastTheTopStaysWhite) {
  PixelImage* white = uniform(2000, 2000, {255, 255, 255});
  PixelImage* out = resample(white, 3, 3, ResampleFilter::AreaBilinear, ResampleAspect::Stretch);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(colour(out, 1, 1), (Bgr{255, 255, 255}));
}

TEST_F(Resample, NearestSampleCopiesWholePixels) {
  PixelImage* s = picture(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) set(s, x, y, {x * 16 + y, 100 + x, 200 + y}, 10 * x + y + 1);
  PixelImage* out = resample(s, 2, 2, ResampleFilter::NearestSample, ResampleAspect::Fill);
  ASSERT_NE(out, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(std::memcmp(at(out, x, y), at(s, 2 * x, 2 * y), 4), 0) << x << "," << y;
}

// Fill on a wide picture: factor 2 (the larger of 4/8 and 4/2), step 0.5, window from column 3.
TEST_F(Resample, FillCropsTheLongerAxisEvenly) {
  PixelImage* s = greyColumns();
  PixelImage* out = resample(s, 4, 4, ResampleFilter::BoxAverage, ResampleAspect::Fill);
  ASSERT_NE(out, nullptr);
  for (int y = 0; y < 4; ++y) {
    const int row[4] = {grey(out, 0, y), grey(out, 1, y), grey(out, 2, y), grey(out, 3, y)};
    EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{30, 30, 40, 40})) << "row " << y;
  }
}

// Fit on the same picture: factor 0.5, step 2, window from row -3: rows 0, 1 and 3 fall
// outside the source and are black with byte 3 zero; row 2 shows source row 1.
TEST_F(Resample, FitLeavesBlackMarginsAroundTheWholeSource) {
  PixelImage* s = greyColumns();
  PixelImage* out = resample(s, 4, 4, ResampleFilter::NearestSample, ResampleAspect::Fit);
  ASSERT_NE(out, nullptr);
  const std::uint8_t black[4] = {0, 0, 0, 0};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      if (y == 2) EXPECT_EQ(std::memcmp(at(out, x, y), at(s, 2 * x, 1), 4), 0) << x;
      else EXPECT_EQ(std::memcmp(at(out, x, y), black, 4), 0) << x << "," << y;
    }

  // The box filter counts the positions beyond the bottom as black: the letterbox row below
  // the source takes one source row, which is past the edge.
  PixelImage* wide = picture(4, 2);
  for (int x = 0; x < 4; ++x) {
    set(wide, x, 0, {60, 60, 60}, 0);
    set(wide, x, 1, {120, 120, 120}, 0);
  }
  out = resample(wide, 4, 4, ResampleFilter::BoxAverage, ResampleAspect::Fit);
  ASSERT_NE(out, nullptr);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(grey(out, x, 0), 0);
    EXPECT_EQ(grey(out, x, 1), 60);
    EXPECT_EQ(grey(out, x, 2), 120);
    EXPECT_EQ(grey(out, x, 3), 0);
  }
}

// Stretch scales each axis by its own factor: 8 x 2 made 4 x 4 has step 2 across and 0.5
// down. Nearest samples sit half a source pixel past each boundary (0.5, 1.0, 1.5, 2.0 down),
// so the last row falls past the source and is black; the boxes take rows 0, 0, 1, 1.
TEST_F(Resample, StretchScalesEachAxisOnItsOwn) {
  PixelImage* s = greyColumns();
  const std::uint8_t black[4] = {0, 0, 0, 0};
  for (ResampleAspect aspect :
       {ResampleAspect::Stretch, static_cast<ResampleAspect>(0), static_cast<ResampleAspect>(7)}) {
    PixelImage* out = resample(s, 4, 4, ResampleFilter::NearestSample, aspect);
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(std::memcmp(at(out, x, y), y == 3 ? black : at(s, 2 * x, y == 0 ? 0 : 1), 4), 0)
            << static_cast<int>(aspect) << ": " << x << "," << y;
    PixelImage* box = resample(s, 4, 4, ResampleFilter::BoxAverage, aspect);
    ASSERT_NE(box, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(grey(box, x, y), 20 * x + 5) << static_cast<int>(aspect) << ": " << x << "," << y;
  }
}

TEST_F(Resample, DegenerateSizes) {
  PixelImage* s = uniform(3, 2, {1, 2, 3});
  // A zero side gives a picture of that size with no pixels.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}})
    for (ResampleFilter filter :
         {ResampleFilter::NearestSample, ResampleFilter::BoxAverage, ResampleFilter::AreaBilinear}) {
      PixelImage* out = resample(s, w, h, filter, ResampleAspect::Fill);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->width, w);
      EXPECT_EQ(out->height, h);
      EXPECT_EQ(out->pixels, nullptr);
    }
  // Negative or oversized requests are refused and leave nothing allocated.
  for (auto [w, h] : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{1 << 19, 1}, std::pair{1, 1 << 19}})
    EXPECT_EQ(resamplePicture(s, w, h, ResampleFilter::BoxAverage, ResampleAspect::Fill), nullptr) << w << "x" << h;

  // One pixel wide or high, up and down.
  PixelImage* column = picture(1, 5);
  for (int y = 0; y < 5; ++y) set(column, 0, y, {y * 50, y * 50, y * 50}, 0);
  PixelImage* out = resample(column, 1, 1, ResampleFilter::BoxAverage, ResampleAspect::Stretch);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(grey(out, 0, 0), (0 + 50 + 100 + 150 + 200) / 5);
  // Upscaled 3 x 10: samples at 0.5, 0.83, 1.17 across and 0.5, 1.0, ..., 5.0 down, so the
  // last column and the last row land past the source.
  out = resample(column, 3, 10, ResampleFilter::NearestSample, ResampleAspect::Stretch);
  ASSERT_NE(out, nullptr);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(grey(out, x, y), x == 2 || y == 9 ? 0 : (y + 1) / 2 * 50) << x << "," << y;
}

// A source with no pixels has nothing to show: the result is black of the requested size.
// A filter outside the three, a missing source or a source without its pixels is refused.
TEST_F(Resample, EmptySourceAndBadArguments) {
  PixelImage* empty = picture(0, 3);
  for (ResampleFilter filter :
       {ResampleFilter::NearestSample, ResampleFilter::BoxAverage, ResampleFilter::AreaBilinear}) {
    PixelImage* out = resample(empty, 2, 2, filter, ResampleAspect::Fit);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out->pixels[i], 0);
  }
  PixelImage* s = uniform(2, 2, {9, 9, 9});
  EXPECT_EQ(resamplePicture(s, 2, 2, static_cast<ResampleFilter>(3), ResampleAspect::Fill), nullptr);
  EXPECT_EQ(resamplePicture(s, 2, 2, static_cast<ResampleFilter>(-1), ResampleAspect::Fill), nullptr);
  EXPECT_EQ(resamplePicture(nullptr, 2, 2, ResampleFilter::BoxAverage, ResampleAspect::Fill), nullptr);
  PixelImage hollow{2, 2, nullptr};
  EXPECT_EQ(resamplePicture(&hollow, 2, 2, ResampleFilter::BoxAverage, ResampleAspect::Fill), nullptr);
  PixelImage negative{-2, 2, s->pixels};
  EXPECT_EQ(resamplePicture(&negative, 2, 2, ResampleFilter::BoxAverage, ResampleAspect::Fill), nullptr);
}

TEST_F(Resample, OutOfMemoryLeavesNothingAllocated) {
  PixelImage* s = uniform(4, 4, {5, 6, 7});
  for (long allowed : {0L, 1L}) {
    CountingAllocator::failAfter = allowed;
    EXPECT_EQ(resamplePicture(s, 2, 2, ResampleFilter::AreaBilinear, ResampleAspect::Fill), nullptr) << allowed;
    CountingAllocator::failAfter = -1;
    EXPECT_EQ(CountingAllocator::live, 2);  // only the source's record and pixels
  }
}

// A fit of a 1 x 65536 column into a 65536 x 1 row: the factor is 2^-16, each box is 65536
// source pixels square and the window runs from -2^31 to 2^31, far past where an int or a
// float's whole numbers reach. The one output pixel whose centre is on the source copies it;
// the boxes hold at most one source column in 2^32 positions, so everything else is black.
TEST_F(Resample, ExtremeFitWindowStaysExactAndBounded) {
  PixelImage* column = uniform(1, 65536, {250, 250, 250});
  set(column, 0, 0, {1, 2, 3}, 4);
  PixelImage* nearest = resample(column, 65536, 1, ResampleFilter::NearestSample, ResampleAspect::Fit);
  PixelImage* box = resample(column, 65536, 1, ResampleFilter::BoxAverage, ResampleAspect::Fit);
  PixelImage* bilinear = resample(column, 65536, 1, ResampleFilter::AreaBilinear, ResampleAspect::Fit);
  ASSERT_NE(nearest, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(bilinear, nullptr);
  for (int x = 0; x < 65536; ++x) {
    if (x == 32768) ASSERT_EQ(std::memcmp(at(nearest, x, 0), at(column, 0, 0), 4), 0);
    else ASSERT_EQ(colour(nearest, x, 0), (Bgr{0, 0, 0})) << x;
    ASSERT_EQ(colour(box, x, 0), (Bgr{0, 0, 0})) << x;
    ASSERT_EQ(colour(bilinear, x, 0), (Bgr{0, 0, 0})) << x;
  }
}

// Every filter and aspect rule against the literal reference over many small random sizes,
// including one-pixel sides and extreme aspect ratios; the source must come back unchanged.
TEST_F(Resample, MatchesLiteralReferenceOnRandomPictures) {
  std::mt19937 random(20261222);
  auto side = [&] { return static_cast<int>(random() % 3 == 0 ? 1 + random() % 4 : 1 + random() % 40); };
  for (int round = 0; round < 400; ++round) {
    const int sw = side(), sh = side(), w = side(), h = side();
    PixelImage* s = picture(sw, sh);
    ReferencePicture r{sw, sh, {}};
    for (int i = 0; i < sw * sh * 4; ++i) s->pixels[i] = static_cast<std::uint8_t>(random());
    if (round % 5 == 0)  // some bright pictures, where sums run close to the top
      for (int i = 0; i < sw * sh * 4; ++i) s->pixels[i] = static_cast<std::uint8_t>(250 + random() % 6);
    r.pixels.assign(s->pixels, s->pixels + sw * sh * 4);
    for (ResampleFilter filter :
         {ResampleFilter::NearestSample, ResampleFilter::BoxAverage, ResampleFilter::AreaBilinear})
      for (ResampleAspect aspect : {ResampleAspect::Fit, ResampleAspect::Fill, ResampleAspect::Stretch}) {
        PixelImage* out = resamplePicture(s, w, h, filter, aspect, &resamplePool());
        ASSERT_NE(out, nullptr);
        const ReferencePicture expected =
            referenceResample(r, w, h, static_cast<int>(filter), static_cast<int>(aspect));
        const bool same = std::memcmp(out->pixels, expected.pixels.data(), expected.pixels.size()) == 0;
        freePicture(out);
        ASSERT_TRUE(same) << sw << "x" << sh << " -> " << w << "x" << h << " filter " << static_cast<int>(filter)
                          << " aspect " << static_cast<int>(aspect);
      }
    ASSERT_EQ(std::memcmp(s->pixels, r.pixels.data(), r.pixels.size()), 0);
  }
}

}  // namespace
