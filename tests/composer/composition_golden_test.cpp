// Whole runs pinned by the hash of their mosaic: a fixed database, target and seed per row.
// The hashes were produced by the one-thread scalar code, whose order the reference test of
// this folder checks; a faster path (threads, vector kernels) must give the same bytes.
// A change of a hash needs a reason in its commit.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/generator.h"
#include "composer/composition_run.h"
#include "tests/composer/composer_fixture.h"

namespace {

std::uint64_t fnv1a(const Snapshot& pixels) {
  std::uint64_t h = 14695981039346656037ull;
  for (const Rgb& c : pixels)
    for (int v : {c.r, c.g, c.b}) {
      h ^= static_cast<std::uint64_t>(v);
      h *= 1099511628211ull;
    }
  return h;
}

using CompositionGolden = ComposerTest;

TEST_F(CompositionGolden, MosaicHashes) {
  makeTarget(97, 83, [](int x, int y) { return Rgb{(x * 5 + y) % 256, (y * 3 + (x ^ y)) % 256, 255 - x * 2}; });
  addColourfulMiniPics();
  struct Case {
    const char* why;
    PanelSettings panel;
    std::uint32_t seed;
    std::uint64_t hash;
  } cases[] = {
      {"initial settings", {0, 0, false, true, "3.00", "50", "400", "100", "8"}, 1, 4797517786866411395ull},
      {"fast, landscape", {0, 1, true, true, "3.00", "50", "400", "100", "8"}, 2, 11268766687837113504ull},
      {"normal tiles, no mirror", {1, 0, false, false, "4", "20", "150", "25", "3"}, 3, 3455957721495383031ull},
      {"large tiles, fraction 0", {2, 1, false, true, "5.5", "0", "9999", "0", "0"}, 4, 533842288323408382ull},
  };
  for (const Case& c : cases) {
    const CompositionSettings s = settingsOf(c.panel);
    generator_.seed(c.seed);
    ASSERT_EQ(startComposition(s), StartResult::Started) << c.why;
    runToEnd();
    ASSERT_FALSE(compositionActive());
    EXPECT_EQ(fnv1a(Recorder::lastRedrawn), c.hash) << c.why;
    EXPECT_GT(run().placements, 0) << c.why;
  }
}

}  // namespace
