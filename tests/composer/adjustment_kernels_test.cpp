// The vector adjustments against the plain loops, byte for byte: every mode over random
// pixels and over the edges the arithmetic turns on (grey pixels, equal channels, 0 and
// 255, multipliers at and around 0, 256 and 65536, hues that wrap past 0 or 6), with counts
// that leave partial groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "composer/tile_adjustments.h"

namespace {

const int kEdgeValues[] = {0, 1, 2, 127, 128, 200, 254, 255};

// Every combination of the edge values as blue, green, red, then random pixels of the kinds
// the arithmetic tells apart, each with a fourth byte that must survive.
std::vector<std::uint8_t> testPixels(std::mt19937& random, std::size_t randomCount) {
  std::vector<std::uint8_t> pixels;
  for (int r : kEdgeValues)
    for (int g : kEdgeValues)
      for (int b : kEdgeValues)
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r ^ 0x5A)});
  for (std::size_t i = 0; i < randomCount; ++i) {
    auto byte = [&] { return static_cast<int>(random() % 256); };
    int r = byte(), g = byte(), b = byte();
    switch (random() % 6) {
      case 0:
        g = b = r;
        break;  // grey
      case 1:
        g = r;
        break;  // two channels equal
      case 2:
        b = g;
        break;
      case 3:
        r = 255;
        b = 0;
        break;
      default:
        break;
    }
    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(random())});
  }
  return pixels;
}

std::vector<HueInfo> ownHues(const std::vector<std::uint8_t>& pixels) {
  std::vector<HueInfo> own(pixels.size() / 4);
  for (std::size_t i = 0; i < own.size(); ++i) {
    const std::uint8_t* p = &pixels[i * 4];
    if (p[0] != p[1] || p[1] != p[2])
      own[i] = toHueInfo(static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0]));
  }
  return own;
}

// Whole buffers and, from an odd start, counts that end inside a group of 4 or 8; the bytes
// after the count must stay as they were.
const std::size_t kCounts[] = {0, 1, 3, 4, 5, 7, 8, 9, 12, 15, 48, 192};

// Each vector form, as the processor has it.
struct KernelCase {
  const char* name;
  const ::AdjustmentKernels* (*kernels)();
};
const KernelCase kKernelCases[] = {{"Avx2", vectorAdjustmentKernels}, {"Avx512", avx512AdjustmentKernels}};

class AdjustmentKernels : public ::testing::TestWithParam<KernelCase> {
 protected:
  void SetUp() override {
    vector_ = GetParam().kernels();
    if (vector_ == nullptr) GTEST_SKIP() << "no " << GetParam().name << " adjustments on this processor";
  }

  // applyAdjustment by both paths over the whole buffer and over each count of kCounts.
  void expectSameApply(AdjustmentMode mode, const AdjustmentParams& params, const std::vector<std::uint8_t>& pixels,
                       const char* what) {
    std::vector<std::uint8_t> plain = pixels, fast = pixels;
    applyAdjustmentScalar(mode, params, plain.data(), plain.size() / 4);
    vector_->apply(mode, params, fast.data(), fast.size() / 4);
    ASSERT_EQ(fast, plain) << what;
    for (std::size_t count : kCounts) {
      plain = pixels;
      fast = pixels;
      applyAdjustmentScalar(mode, params, plain.data() + 4, count);
      vector_->apply(mode, params, fast.data() + 4, count);
      ASSERT_EQ(fast, plain) << what << ", " << count << " pixels";
    }
  }

  const ::AdjustmentKernels* vector_ = nullptr;
};

TEST_P(AdjustmentKernels, FadesAndTintGiveThePlainLoopsBytes) {
  std::mt19937 random(7321);
  const std::vector<std::uint8_t> pixels = testPixels(random, 2000);
  for (AdjustmentMode mode : {AdjustmentMode::FadeToBlack, AdjustmentMode::FadeToWhite}) {
    std::vector<int> multipliers = {0, 1, 2, 127, 128, 129, 255, 256};
    for (int i = 0; i < 20; ++i) multipliers.push_back(static_cast<int>(random() % 257));
    for (int m : multipliers) {
      AdjustmentParams params;
      params.multiplier[0] = m;
      expectSameApply(mode, params, pixels, mode == AdjustmentMode::FadeToBlack ? "fade to black" : "fade to white");
    }
  }
  // Tint gains run up to about 49000 (a multiplier of 12.5 million); products pass 16 bits.
  const int edges[] = {0, 1, 255, 256, 257, 511, 65535, 65536, 65537, 1 << 20, 12544000};
  for (int r : edges)
    for (int g : {0, 256, 65536, 300})
      for (int b : {0, 256, 12544000, 700}) {
        AdjustmentParams params;
        params.multiplier[0] = r;
        params.multiplier[1] = g;
        params.multiplier[2] = b;
        expectSameApply(AdjustmentMode::MultiplicativeTint, params, pixels, "tint");
      }
  for (int i = 0; i < 50; ++i) {
    AdjustmentParams params;
    for (int& m : params.multiplier) m = static_cast<int>(random() % (i < 25 ? 1024 : 12544001));
    expectSameApply(AdjustmentMode::MultiplicativeTint, params, pixels, "random tint");
  }
}

TEST_P(AdjustmentKernels, FadeMultipliersOutsideZeroTo256GiveThePlainLoopsBytes) {
  std::mt19937 random(11);
  const std::vector<std::uint8_t> pixels = testPixels(random, 100);
  for (int m : {-1, 257, 300, 70000}) {
    AdjustmentParams params;
    params.multiplier[0] = m;
    expectSameApply(AdjustmentMode::FadeToBlack, params, pixels, "fade to black beyond the range");
    expectSameApply(AdjustmentMode::FadeToWhite, params, pixels, "fade to white beyond the range");
  }
}

TEST_P(AdjustmentKernels, HueShiftGivesThePlainLoopsBytes) {
  std::mt19937 random(424242);
  const std::vector<std::uint8_t> pixels = testPixels(random, 3000);
  const std::vector<HueInfo> own = ownHues(pixels);
  // Turns at the limits, none, and tiny ones: -1e-17 on a hue of 0 gives an h whose + 6
  // rounds to 6 itself, which is hue 0.
  std::vector<float> turns = {0.0f,    -0.0f,   3.0f,       -3.0f,       0.5f,     -0.5f,    1e-17f,
                              -1e-17f, -1e-30f, 2.9999998f, -2.9999998f, 1.0f / 3, -2.0f / 3};
  for (int i = 0; i < 40; ++i) turns.push_back(std::uniform_real_distribution<float>(-3, 3)(random));
  const HueInfo cells[] = {{0.0f, 0, 255}, {2.5f, 20, 220}, {5.9f, 255, 255},
                           {1.0f, 0, 0},   {4.0f, 37, 180}, {3.0f, 128, 129}};
  for (const HueInfo& cell : cells)
    for (float d : turns) {
      AdjustmentParams params;
      params.cellInfo = cell;
      params.hueChange = d;
      expectSameApply(AdjustmentMode::HueShift, params, pixels, "hue shift");

      std::vector<std::uint8_t> plain = pixels, fast = pixels;
      shiftKnownPixelHuesScalar(plain.data(), own.data(), own.size(), cell, d);
      vector_->shiftKnownHues(fast.data(), own.data(), own.size(), cell, d);
      ASSERT_EQ(fast, plain) << "known hues, turn " << d;
      for (std::size_t count : kCounts) {
        plain = pixels;
        fast = pixels;
        shiftKnownPixelHuesScalar(plain.data() + 4, own.data() + 1, count, cell, d);
        vector_->shiftKnownHues(fast.data() + 4, own.data() + 1, count, cell, d);
        ASSERT_EQ(fast, plain) << "known hues, turn " << d << ", " << count << " pixels";
      }
    }
}

TEST_P(AdjustmentKernels, EveryColourIsHueShiftedAsThePlainLoopDoes) {
  // The vector hue shift works out each pixel's own hue itself: all 2^24 colours, in
  // blocks, with a turn that sends some hues past 6 and some below 0.
  AdjustmentParams params;
  params.cellInfo = HueInfo{1.5f, 30, 200};
  std::vector<std::uint8_t> plain(4096 * 4), fast(4096 * 4);
  for (float d : {0.7f, -1.3f}) {
    params.hueChange = d;
    for (std::uint32_t first = 0; first < (1u << 24); first += 4096) {
      for (std::uint32_t i = 0; i < 4096; ++i) {
        const std::uint32_t colour = first + i;
        std::memcpy(&plain[i * 4], &colour, 4);  // blue, green, red, 0 on this little-endian layout
      }
      fast = plain;
      applyAdjustmentScalar(AdjustmentMode::HueShift, params, plain.data(), 4096);
      vector_->apply(AdjustmentMode::HueShift, params, fast.data(), 4096);
      ASSERT_EQ(fast, plain) << "colours from " << first << ", turn " << d;
    }
  }
}

TEST_P(AdjustmentKernels, HueWrapsAroundAsTheScalarCodeDoes) {
  // Red turned back a hair is hue 0 again, not sector 6; a hue just under 6 turned forward
  // wraps to just above 0.
  AdjustmentParams params;
  params.cellInfo = HueInfo{0.0f, 0, 255};
  const std::uint8_t red[4] = {0, 0, 255, 9};
  const std::uint8_t magentaRed[4] = {1, 0, 255, 9};  // hue just under 6
  for (float d : {-1e-17f, 0.01f, -0.01f}) {
    params.hueChange = d;
    for (const std::uint8_t* pixel : {red, magentaRed}) {
      std::uint8_t plain[4], fast[4];
      std::memcpy(plain, pixel, 4);
      std::memcpy(fast, pixel, 4);
      applyAdjustmentScalar(AdjustmentMode::HueShift, params, plain, 1);
      // One pixel is the vector code's tail; four copies go through its lanes.
      std::uint8_t four[16];
      for (int i = 0; i < 4; ++i) std::memcpy(four + i * 4, pixel, 4);
      vector_->apply(AdjustmentMode::HueShift, params, four, 4);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(four + i * 4, plain, 4)) << "turn " << d << ", lane " << i;
      vector_->apply(AdjustmentMode::HueShift, params, fast, 1);
      EXPECT_EQ(0, std::memcmp(fast, plain, 4)) << "turn " << d;
    }
  }
  params.hueChange = -1e-17f;
  std::uint8_t pixel[4] = {0, 0, 255, 9};
  applyAdjustmentScalar(AdjustmentMode::HueShift, params, pixel, 1);
  EXPECT_EQ(pixel[2], 255);
  EXPECT_EQ(pixel[1], 0) << "sector 0 with f = 0: red stays pure";
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[3], 9);
}

TEST_P(AdjustmentKernels, PixelHuesAreThoseOfToHueInfo) {
  std::mt19937 random(99);
  const std::vector<std::uint8_t> pixels = testPixels(random, 3000);
  const std::vector<HueInfo> expected = ownHues(pixels);
  auto same = [](const HueInfo& a, const HueInfo& b) { return a.hue == b.hue && a.min == b.min && a.max == b.max; };
  std::vector<HueInfo> own(expected.size(), HueInfo{9.0f, 9, 9});
  vector_->hues(pixels.data(), expected.size(), own.data());
  for (std::size_t i = 0; i < own.size(); ++i) ASSERT_TRUE(same(own[i], expected[i])) << "pixel " << i;
  for (std::size_t count : kCounts) {
    std::vector<HueInfo> part(count + 2, HueInfo{9.0f, 9, 9});
    vector_->hues(pixels.data() + 4, count, part.data());
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_TRUE(same(part[i], expected[i + 1])) << count << " pixels, pixel " << i;
    for (std::size_t i = count; i < part.size(); ++i)
      ASSERT_TRUE(same(part[i], HueInfo{9.0f, 9, 9})) << "past " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVectorForm, AdjustmentKernels, ::testing::ValuesIn(kKernelCases),
                         [](const ::testing::TestParamInfo<KernelCase>& each) { return std::string(each.param.name); });

}  // namespace
