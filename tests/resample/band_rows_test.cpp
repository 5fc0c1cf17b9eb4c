// resampleRows: any band of output rows is, row for row, the whole picture's rows, for every
// filter and aspect rule, with bands that start inside a source row (an enlargement, where
// several output rows share one source row), reductions, fit margins and outputs large
// enough to share their rows among threads. Run on the fast paths and, in the scalar
// variant, on the plain filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "imagefile/owned_picture.h"
#include "resample/resample.h"
#include "resample/resample_window.h"
#include "support/counting_allocator.h"

namespace {

WorkerPool& bandPool() {
  static WorkerPool pool(availableThreads());
  return pool;
}

OwnedPicture noisyPicture(int width, int height, std::mt19937& random) {
  OwnedPicture p(newPicture(width, height));
  if (p == nullptr) return p;
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height * 4; ++i)
    p->pixels[i] = static_cast<std::uint8_t>((i % 4 == 3) ? 0 : random() % 256);
  return p;
}

const ResampleFilter kFilters[] = {ResampleFilter::NearestSample, ResampleFilter::BoxAverage,
                                   ResampleFilter::AreaBilinear};
const ResampleAspect kAspects[] = {ResampleAspect::Fit, ResampleAspect::Fill, ResampleAspect::Stretch};

class BandRows : public ::testing::Test {
 protected:
  void SetUp() override { CountingAllocator::install(); }
  void TearDown() override {
    EXPECT_EQ(CountingAllocator::live, 0);
    setAllocationHooks(alignedAllocate, alignedRelease);
  }
};

// Every band of the cuts (ascending, from 0 to h) against the whole picture.
void expectBandsMatch(const PixelImage& source, int w, int h, const std::vector<int>& cuts, ResampleFilter filter,
                      ResampleAspect aspect) {
  const OwnedPicture whole(resamplePicture(&source, w, h, filter, aspect, &bandPool()));
  ASSERT_NE(whole, nullptr);
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  for (std::size_t b = 0; b + 1 < cuts.size(); ++b) {
    const int first = cuts[b], count = cuts[b + 1] - cuts[b];
    const OwnedPicture band(resampleRows(&source, w, h, first, count, filter, aspect, &bandPool()));
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(band->width, w);
    ASSERT_EQ(band->height, count);
    for (int r = 0; r < count; ++r)
      ASSERT_EQ(std::memcmp(band->pixels + r * rowBytes, whole->pixels + (first + r) * rowBytes, rowBytes), 0)
          << "filter " << static_cast<int>(filter) << " aspect " << static_cast<int>(aspect) << " " << source.width
          << "x" << source.height << " -> " << w << "x" << h << ": row " << first + r << " of the band from " << first;
  }
}

// Cuts of h: the one-row bands at both ends, bands of the given height, and random cuts.
std::vector<int> cutsOf(int h, int bandHeight, std::mt19937& random) {
  std::vector<int> cuts = {0};
  if (h > 2) cuts.push_back(1);
  for (int y = bandHeight; y < h - 1; y += bandHeight + static_cast<int>(random() % 3)) cuts.push_back(y);
  if (h > 1 && cuts.back() != h - 1) cuts.push_back(h - 1);
  cuts.push_back(h);
  return cuts;
}

TEST_F(BandRows, EveryBandIsTheWholePicturesRows) {
  std::mt19937 random(14);
  struct Case {
    int sw, sh, w, h, bandHeight;
  } cases[] = {
      {13, 7, 650, 350, 12},     // 50 times larger: bands start inside a source row
      {97, 83, 288, 256, 16},    // a composition's starting picture at scale 3
      {97, 83, 72, 64, 4},       // and its quarter-size copy
      {8, 3, 23, 700, 13},       // steps that do not divide
      {700, 500, 64, 37, 5},     // a reduction: boxes of many source rows
      {5, 40, 300, 90, 7},       // fit: black margins above and below the source
      {40, 5, 90, 300, 7},       // fit: margins at the sides
      {1, 1, 33, 29, 3},         // one source pixel
      {30, 20, 2000, 400, 156},  // bands of 312000 pixels: rows shared among threads
  };
  for (const Case& c : cases) {
    const OwnedPicture source = noisyPicture(c.sw, c.sh, random);
    ASSERT_NE(source, nullptr);
    const std::vector<int> cuts = cutsOf(c.h, c.bandHeight, random);
    for (ResampleFilter filter : kFilters)
      for (ResampleAspect aspect : kAspects) expectBandsMatch(*source, c.w, c.h, cuts, filter, aspect);
  }
}

// The enlargements above do what they are there for: most band edges fall inside a source
// row, not on a row's boundary.
TEST_F(BandRows, EnlargementsPutBandEdgesInsideSourceRows) {
  const ResampleWindow window = placeWindow(13, 7, 650, 350, ResampleAspect::Fill);
  int inside = 0, edges = 0;
  for (int first = 12; first < 350; first += 12, ++edges) {
    const float y = walkSteps(window.y0, window.stepY, first);
    if (y != std::floor(y)) ++inside;
  }
  EXPECT_GT(inside, edges / 2) << inside << " of " << edges;
}

TEST_F(BandRows, RowsOutsideThePictureAreRefused) {
  std::mt19937 random(3);
  const OwnedPicture source = noisyPicture(10, 10, random);
  struct Case {
    int first, count;
  } refused[] = {{-1, 2}, {0, 31}, {30, 1}, {29, 2}, {5, -1}};
  for (const Case& c : refused)
    EXPECT_EQ(resampleRows(source.get(), 20, 30, c.first, c.count, ResampleFilter::AreaBilinear, ResampleAspect::Fill),
              nullptr)
        << c.first << " " << c.count;
  const OwnedPicture none(
      resampleRows(source.get(), 20, 30, 30, 0, ResampleFilter::AreaBilinear, ResampleAspect::Fill));
  ASSERT_NE(none, nullptr) << "no rows at the end is an empty band";
  EXPECT_EQ(none->height, 0);
  EXPECT_EQ(resampleRows(nullptr, 20, 30, 0, 1, ResampleFilter::AreaBilinear, ResampleAspect::Fill), nullptr);
}

}  // namespace
