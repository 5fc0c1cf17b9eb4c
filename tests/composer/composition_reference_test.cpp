// The step scores every cell of a pass before it runs the acceptance rule. This test runs
// the plain one-loop order instead (restore, adjust, score, mirror, accept, paint, for each
// mode of each cell in turn) on a copy of the same start state and demands the same mosaic
// and the same generator state. With repeat limits, the loop refuses a candidate before the
// rule by looking at every cell around it, and draws nothing for it; the engine must agree
// on every thread count and every way of computing (its placing thread passes over
// candidates the rule rejects without a draw and scores ahead), so the limits see the same
// candidates taken in the same order and every use given back where the loop gives it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/generator.h"
#include "composer/acceptance_rule.h"
#include "composer/composition_run.h"
#include "composer/tile_adjustments.h"
#include "tests/composer/placement_fixture.h"

namespace {

struct Reference {
  std::vector<std::uint8_t> mosaic;  // a copy of the output picture's pixels
  std::vector<std::int32_t> best;
  Generator generator;
  std::int32_t maxUses = 0, minDistance = 0;
  std::vector<const MiniPic*> holder;  // per cell: its MiniPic, or none
};

// Whether the limits let m into cell: by counting its cells and looking around the cell.
bool referenceAdmits(const CompositionRun& run, const Reference& ref, const MiniPic* m, int cell) {
  if (ref.holder[cell] == m) return true;
  if (ref.maxUses > 0) {
    int uses = 0;
    for (const MiniPic* h : ref.holder) uses += h == m ? 1 : 0;
    if (uses >= ref.maxUses) return false;
  }
  const int cx = cell % run.cellsAcross, cy = cell / run.cellsAcross, d = ref.minDistance;
  for (int y = cy - d; d > 0 && y <= cy + d; ++y)
    for (int x = cx - d; x <= cx + d; ++x)
      if (x >= 0 && y >= 0 && x < run.cellsAcross && y < run.cellsDown && (x != cx || y != cy) &&
          ref.holder[y * run.cellsAcross + x] == m)
        return false;
  return true;
}

void reverseRows(std::uint8_t* p, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w / 2; ++i)
      for (int k = 0; k < 4; ++k) std::swap(p[(y * w + i) * 4 + k], p[(y * w + w - 1 - i) * 4 + k]);
}

void referenceRun(const CompositionRun& run, const MiniPicDatabase& database, Reference& ref) {
  const CompositionSettings& s = run.settings;
  const int tw = run.tileWidth, th = run.tileHeight, qw = tw / 4, qh = th / 4;
  const int width = tw * run.cellsAcross, height = th * run.cellsDown;
  std::vector<std::uint8_t> pristineTile(tw * th * 4), pristineQuick(qw * qh * 4), tile, quick;
  for (int pass = 0; pass < run.passCount; ++pass)
    for (const MiniPic* m = database.head; m != nullptr; m = m->next) {
      if ((m->landscape != 0) != (s.orientation != 0)) continue;
      std::memcpy(pristineTile.data(), levelPixels(*m, run.tileLevel), pristineTile.size());
      std::memcpy(pristineQuick.data(), levelPixels(*m, run.quickLevel), pristineQuick.size());
      const float q = static_cast<float>(16.0 / (tw * th));
      double sum[3] = {0, 0, 0};
      for (int i = 0; i < qw * qh; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += pristineQuick[i * 4 + 2 - c] * static_cast<double>(q);
      const float average[3] = {static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2])};
      bool tileDirty = true, quickDirty = true;
      const int y1 = std::min((pass + 1) * run.rowsPerPass * th, height);
      for (int y = pass * run.rowsPerPass * th; y < y1; y += th)
        for (int x = 0; x < width; x += tw) {
          const int cell = (y / th) * run.cellsAcross + x / tw;
          for (int mode = 0; mode < 4; ++mode) {
            if (tileDirty) tile = pristineTile;
            if (quickDirty) quick = pristineQuick;
            tileDirty = quickDirty = false;
            if (!s.modeEnabled[mode]) continue;
            AdjustmentParams params;
            std::int32_t score = NO_SCORE;
            const auto mm = static_cast<AdjustmentMode>(mode);
            if (prepareAdjustment(mm, average, run.cellAverages.get() + cell * 3, s, &params)) {
              applyAdjustment(mm, params, quick.data(), qw * qh);
              score = s.comparator(quick.data(), run.quickTarget.get(), x / 4, y / 4, qw, qh);
            }
            bool mirrored = false;
            if (s.mirror && score != NO_SCORE) {
              reverseRows(quick.data(), qw, qh);
              const std::int32_t again = s.comparator(quick.data(), run.quickTarget.get(), x / 4, y / 4, qw, qh);
              if (again < score) {
                score = again;
                mirrored = true;
              } else {
                reverseRows(quick.data(), qw, qh);
              }
            }
            if (score != NO_SCORE && referenceAdmits(run, ref, m, cell) &&
                acceptCandidate(score, ref.best[cell], s, ref.generator)) {
              ref.holder[cell] = m;
              applyAdjustment(mm, params, tile.data(), tw * th);
              for (int row = 0; row < th; ++row)
                for (int i = 0; i < tw; ++i) {
                  const int column = mirrored ? x + tw - 1 - i : x + i;
                  std::memcpy(&ref.mosaic[((y + row) * width + column) * 4], &tile[(row * tw + i) * 4], 4);
                }
              ref.best[cell] = score;
              tileDirty = true;
            }
            if (score != NO_SCORE) quickDirty = true;
          }
        }
    }
}

using CompositionReference = ComposerTest;

TEST_F(CompositionReference, ScoringFirstMatchesTheOneLoopOrder) {
  makeTarget(90, 70, [](int x, int y) { return Rgb{(x * 9) % 256, (y * 7 + x) % 256, (x * y) % 256}; });
  addColourfulMiniPics();
  struct Case {
    const char* why;
    PanelSettings panel;
    std::int32_t rowsPerPass;  // 0: as planned
    std::int32_t maxUses = 0, minDistance = 0;
  } cases[] = {
      {"initial settings", {0, 0, false, true, "3.00", "50", "400", "100", "8"}, 0},
      {"fast, landscape, three-row passes", {0, 1, true, true, "3.00", "50", "400", "100", "8"}, 3},
      {"normal, no mirror, low fraction", {1, 0, false, false, "4", "20", "150", "25", "3"}, 2},
      {"large, fraction 0: equal scores always get in", {2, 1, false, true, "5.5", "0", "9999", "0", "0"}, 1},
      {"many random draws", {0, 0, true, true, "2", "100", "400", "100", "9999"}, 0},
      {"at most 2 uses", {0, 0, false, true, "3.00", "50", "400", "100", "8"}, 0, 2, 0},
      {"2 cells apart, three-row passes", {0, 1, true, true, "3.00", "50", "400", "100", "8"}, 3, 0, 2},
      {"both limits, many draws", {1, 0, false, true, "4", "100", "150", "25", "9999"}, 2, 3, 1},
      {"one use, distance 5, one-row passes", {0, 0, false, true, "2", "0", "400", "100", "0"}, 1, 1, 5},
  };
  for (const Case& c : cases) {
    const CompositionSettings s = settingsOf(c.panel);
    // The ways the engine is run: the fixture's pool and tuning, and with limits every
    // tuning on one thread and on many.
    struct Way {
      std::string why;
      int threads;  // 0: the fixture's pool
      RunTuning tuning;
    };
    std::vector<Way> ways = {Way{"the fixture's pool", 0, RunTuning{}}};
    if (c.maxUses > 0 || c.minDistance > 0)
      for (const NamedTuning& t : everyTuning())
        for (int threads : {1, 16})
          ways.push_back(Way{t.why + ", " + std::to_string(threads) + " threads", threads, t.tuning});
    Reference ref;
    for (const Way& way : ways) {
      WorkerPool pool(way.threads < 1 ? 1 : way.threads);
      generator_.seed(2024);
      RunInputs in = inputs(s);
      if (way.threads > 0) in.pool = &pool;
      in.tuning = way.tuning;
      in.placement.maxUses = c.maxUses;
      in.placement.minDistance = c.minDistance;
      ASSERT_EQ(run().start(in), StartResult::Started) << c.why;
      CompositionRun& run = this->run();
      if (c.rowsPerPass != 0) {
        run.rowsPerPass = c.rowsPerPass;
        run.passCount = (run.cellsDown + c.rowsPerPass - 1) / c.rowsPerPass;
      }
      const std::size_t cells = static_cast<std::size_t>(run.cellsAcross) * run.cellsDown;
      const int width = run.outputPicture->width, height = run.outputPicture->height;
      if (ref.mosaic.empty()) {
        ref.mosaic.assign(run.outputPicture->pixels,
                          run.outputPicture->pixels + static_cast<std::size_t>(width) * height * 4);
        ref.best.assign(run.bestScores.get(), run.bestScores.get() + cells);
        ref.generator = generator_;
        ref.maxUses = c.maxUses;
        ref.minDistance = c.minDistance;
        ref.holder.assign(cells, nullptr);
        referenceRun(run, *database_, ref);
      }

      runToEnd();
      ASSERT_FALSE(compositionActive()) << c.why;
      PixelImage shown{width, height, ref.mosaic.data()};
      EXPECT_EQ(Recorder::lastRedrawn, snapshotOf(&shown)) << c.why << ", " << way.why;
      EXPECT_EQ(generator_.state, ref.generator.state) << c.why << ", " << way.why << ": the same draws";
      if (c.maxUses > 0 || c.minDistance > 0) {
        EXPECT_GT(run.limits.rejections, 0) << c.why << ": the limits bite";
        // The record holds what the loop placed: every use given back where the loop gave it.
        bool same = true;
        for (std::size_t k = 0; same && k < cells; ++k) {
          const std::int32_t place = run.cellRecord[k].miniPic;
          same = place < 0 ? ref.holder[k] == nullptr : ref.holder[k] == run.miniPicsInOrder[place];
        }
        EXPECT_TRUE(same) << c.why << ", " << way.why << ": the record is the loop's";
      }
    }
  }
}

}  // namespace
