// What the placement tests share: a database of many distinct MiniPics, a pair's score worked
// out the way the rule scores it (best mode, mirroring), checks of the limits on a per-cell
// record, a mosaic repainted from a record over the scaled target, a manifest's rows, and
// the records of two runs compared (with every_tuning.h, every way of computing them).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "composer/composition_run.h"
#include "composer/tile_adjustments.h"
#include "tests/composer/composer_fixture.h"
#include "tests/composer/every_tuning.h"

// The best (score, mode, mirrored) of a MiniPic in a cell, scored as the step scores it;
// score NO_SCORE when no enabled mode applies.
struct PairScore {
  std::int32_t score = NO_SCORE;
  int mode = 0;
  bool mirrored = false;
};

inline void reverseQuickRows(std::uint8_t* p, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w / 2; ++i)
      for (int k = 0; k < 4; ++k) std::swap(p[(y * w + i) * 4 + k], p[(y * w + w - 1 - i) * 4 + k]);
}

// The mean red, green, blue of a MiniPic's quick-info, as the step works it out.
inline void quickAverage(const CompositionRun& run, const MiniPic& m, float average[3]) {
  const int qw = run.tileWidth / 4, qh = run.tileHeight / 4;
  const std::uint8_t* quick = levelPixels(m, run.quickLevel);
  const float q = static_cast<float>(16.0 / (run.tileWidth * run.tileHeight));
  double sum[3] = {0, 0, 0};
  for (int i = 0; i < qw * qh; ++i)
    for (int c = 0; c < 3; ++c) sum[c] += quick[i * 4 + 2 - c] * static_cast<double>(q);
  for (int c = 0; c < 3; ++c) average[c] = static_cast<float>(sum[c]);
}

inline PairScore scorePair(const CompositionRun& run, const MiniPic& m, std::size_t cell) {
  const CompositionSettings& s = run.settings;
  const int qw = run.tileWidth / 4, qh = run.tileHeight / 4;
  const int cx = static_cast<int>(cell % run.cellsAcross), cy = static_cast<int>(cell / run.cellsAcross);
  float average[3];
  quickAverage(run, m, average);
  PairScore best;
  for (int mode = 0; mode < kAdjustmentModeCount; ++mode) {
    if (!s.modeEnabled[mode]) continue;
    AdjustmentParams params;
    const auto mm = static_cast<AdjustmentMode>(mode);
    if (!prepareAdjustment(mm, average, run.cellAverages.get() + cell * 3, s, &params)) continue;
    std::vector<std::uint8_t> quick(levelPixels(m, run.quickLevel), levelPixels(m, run.quickLevel) + qw * qh * 4);
    applyAdjustment(mm, params, quick.data(), static_cast<std::size_t>(qw * qh));
    std::int32_t score = s.comparator(quick.data(), run.quickTarget.get(), cx * qw, cy * qh, qw, qh);
    bool mirrored = false;
    if (s.mirror) {
      reverseQuickRows(quick.data(), qw, qh);
      const std::int32_t again = s.comparator(quick.data(), run.quickTarget.get(), cx * qw, cy * qh, qw, qh);
      if (again < score) {
        score = again;
        mirrored = true;
      }
    }
    if (score < best.score) best = PairScore{score, mode, mirrored};
  }
  return best;
}

// Whether no MiniPic fills more than maxUses cells (0: no limit) and no two cells within
// minDistance of each other (0: none) hold the same one; `why` says which rule broke.
inline bool recordKeepsLimits(const CompositionRun& run, std::int32_t maxUses, std::int32_t minDistance,
                              std::string* why) {
  std::vector<std::int64_t> uses(static_cast<std::size_t>(run.miniPicCount), 0);
  const int across = run.cellsAcross, down = run.cellsDown;
  for (int cy = 0; cy < down; ++cy)
    for (int cx = 0; cx < across; ++cx) {
      const std::int32_t m = run.cellRecord[static_cast<std::size_t>(cy) * across + cx].miniPic;
      if (m < 0) continue;
      if (maxUses > 0 && ++uses[static_cast<std::size_t>(m)] > maxUses) {
        *why = "MiniPic " + std::to_string(m) + " fills more than " + std::to_string(maxUses) + " cells";
        return false;
      }
      for (int y = cy - minDistance; minDistance > 0 && y <= cy + minDistance; ++y)
        for (int x = cx - minDistance; x <= cx + minDistance; ++x) {
          if (x < 0 || y < 0 || x >= across || y >= down || (x == cx && y == cy)) continue;
          if (run.cellRecord[static_cast<std::size_t>(y) * across + x].miniPic == m) {
            *why = "cells (" + std::to_string(cx) + "," + std::to_string(cy) + ") and (" + std::to_string(x) + "," +
                   std::to_string(y) + ") both hold MiniPic " + std::to_string(m);
            return false;
          }
        }
    }
  return true;
}

// Whether two records hold the same MiniPic, score, mode and mirroring in every cell.
inline bool sameRecords(const std::vector<CellPlacement>& a, const std::vector<CellPlacement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].miniPic != b[k].miniPic || a[k].score != b[k].score || a[k].mode != b[k].mode ||
        a[k].mirrored != b[k].mirrored)
      return false;
  return true;
}

inline std::vector<CellPlacement> recordOf(const CompositionRun& run) {
  const std::size_t cells = static_cast<std::size_t>(run.cellsAcross) * static_cast<std::size_t>(run.cellsDown);
  return std::vector<CellPlacement>(run.cellRecord.get(), run.cellRecord.get() + cells);
}

// One cell of a manifest or record: the MiniPic's place (-1 none), mode and mirroring.
struct ListedCell {
  int column = 0, row = 0;
  std::string name;
  int place = -1;
  int mode = 0;
  bool mirrored = false;
  std::int32_t score = 0;
};

inline int modeOfName(const std::string& name) {
  const char* names[] = {"fade-black", "fade-white", "tint", "hue"};
  for (int m = 0; m < 4; ++m)
    if (name == names[m]) return m;
  return -1;
}

// The rows of a CSV manifest (names without commas or quotes).
inline std::vector<ListedCell> readCsvManifest(const std::string& text, std::string* heading) {
  std::vector<ListedCell> cells;
  std::istringstream in(text);
  std::string line;
  std::getline(in, *heading);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream fields(line);
    while (std::getline(fields, field, ',')) f.push_back(field);
    while (f.size() < 7) f.emplace_back();
    ListedCell c;
    c.column = std::atoi(f[0].c_str());
    c.row = std::atoi(f[1].c_str());
    c.name = f[2];
    c.place = f[3].empty() ? -1 : std::atoi(f[3].c_str()) - 1;
    c.mode = f[4].empty() ? 0 : modeOfName(f[4]);
    c.mirrored = f[5] == "1";
    c.score = std::atoi(f[6].c_str());
    cells.push_back(c);
  }
  return cells;
}

// The value after "key": in a JSON object's text (a number, true/false/null, or a string).
inline std::string jsonValue(const std::string& object, const std::string& key) {
  const std::size_t at = object.find("\"" + key + "\":");
  if (at == std::string::npos) return "";
  std::size_t v = at + key.size() + 3;
  if (object[v] == '"') return object.substr(v + 1, object.find('"', v + 1) - v - 1);
  return object.substr(v, object.find_first_of(",}", v) - v);
}

// The cells of a JSON manifest (names without quotes or escapes).
inline std::vector<ListedCell> readJsonManifest(const std::string& text) {
  std::vector<ListedCell> cells;
  for (std::size_t at = text.find("{\"column\""); at != std::string::npos; at = text.find("{\"column\"", at + 1)) {
    const std::string object = text.substr(at, text.find('}', at) - at + 1);
    ListedCell c;
    c.column = std::atoi(jsonValue(object, "column").c_str());
    c.row = std::atoi(jsonValue(object, "row").c_str());
    c.name = jsonValue(object, "minipic");
    const std::string index = jsonValue(object, "index");
    c.place = index == "null" ? -1 : std::atoi(index.c_str()) - 1;
    c.mode = index == "null" ? 0 : modeOfName(jsonValue(object, "mode"));
    c.mirrored = jsonValue(object, "mirrored") == "true";
    c.score = std::atoi(jsonValue(object, "score").c_str());
    cells.push_back(c);
  }
  return cells;
}

// What a run starts from, kept before the run releases it: the scaled target (the mosaic's
// first state) and the cells' averages.
struct RunStart {
  Snapshot scaledTarget;
  std::vector<float> averages;
};
inline RunStart runStartOf(const CompositionRun& run) {
  RunStart start;
  start.scaledTarget = snapshotOf(run.outputPicture.get());
  start.averages.assign(run.cellAverages.get(),
                        run.cellAverages.get() + static_cast<std::size_t>(run.cellsAcross) * run.cellsDown * 3);
  return start;
}

// The mosaic repainted from a list of cells over the scaled target: each listed MiniPic's
// tile adjusted in its mode (towards the cell's averages) and copied, mirrored or not.
inline Snapshot repaintFromList(const CompositionRun& run, const RunStart& start,
                                const std::vector<const MiniPic*>& byPlace, const std::vector<ListedCell>& cells) {
  Snapshot out = start.scaledTarget;
  const int tw = run.tileWidth, th = run.tileHeight, width = tw * run.cellsAcross;
  for (const ListedCell& c : cells) {
    if (c.place < 0) continue;
    const MiniPic& m = *byPlace[static_cast<std::size_t>(c.place)];
    float average[3];
    quickAverage(run, m, average);
    const std::size_t cell = static_cast<std::size_t>(c.row) * run.cellsAcross + c.column;
    AdjustmentParams params;
    const auto mode = static_cast<AdjustmentMode>(c.mode);
    if (!prepareAdjustment(mode, average, start.averages.data() + cell * 3, run.settings, &params)) continue;
    std::vector<std::uint8_t> tile(levelPixels(m, run.tileLevel), levelPixels(m, run.tileLevel) + tw * th * 4);
    applyAdjustment(mode, params, tile.data(), static_cast<std::size_t>(tw * th));
    for (int y = 0; y < th; ++y)
      for (int i = 0; i < tw; ++i) {
        const int x = c.column * tw + (c.mirrored ? tw - 1 - i : i);
        const std::uint8_t* p = &tile[(y * tw + i) * 4];
        out[static_cast<std::size_t>(c.row * th + y) * width + x] = Rgb{p[2], p[1], p[0]};
      }
  }
  return out;
}

// The run's record as a list of cells.
inline std::vector<ListedCell> recordedCells(const CompositionRun& run) {
  std::vector<ListedCell> cells;
  for (std::int32_t cy = 0; cy < run.cellsDown; ++cy)
    for (std::int32_t cx = 0; cx < run.cellsAcross; ++cx) {
      const CellPlacement& r = run.cellRecord[static_cast<std::size_t>(cy) * run.cellsAcross + cx];
      ListedCell c;
      c.column = cx;
      c.row = cy;
      c.place = r.miniPic;
      c.mode = r.mode;
      c.mirrored = r.mirrored != 0;
      c.score = r.score;
      cells.push_back(c);
    }
  return cells;
}

inline std::vector<const MiniPic*> miniPicsByPlace(const MiniPicDatabase& database) {
  std::vector<const MiniPic*> list;
  for (const MiniPic* m = database.head; m != nullptr; m = m->next) list.push_back(m);
  return list;
}

class PlacementTest : public ComposerTest {
 protected:
  // count MiniPics of their own colours and patterns, every third one landscape, put in
  // front of the database's list in turn, so that the last made is the head.
  void addVariedMiniPics(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "tile" + std::to_string(i) + ".bmp";
      const int r = (i * 67 + 30) % 256, g = (i * 131 + 90) % 256, b = (i * 29 + 200) % 256;
      addMiniPic(name.c_str(), i % 3 == 2, [=](int level, int x, int y) {
        return Rgb{(r + x * (level + 2) * (i % 5 + 1)) % 256, (g + y * (i % 7 + 2)) % 256,
                   (b + (x ^ y) * (i % 3 + 1)) % 256};
      });
    }
  }
  // Portrait MiniPics of near colours, which many cells want alike: their prices rise in the
  // best placement, past what the first lists can prove.
  void addNearMiniPics(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "near" + std::to_string(i) + ".bmp";
      addMiniPic(name.c_str(), false, [i](int level, int x, int y) {
        return Rgb{(100 + i + x * (level + 1)) % 256, (120 + (i * 7) % 40 + y) % 256, (90 + (x ^ y) + i % 5) % 256};
      });
    }
  }
  // A target with smooth colours and some detail.
  void makePatternTarget(int width, int height) {
    makeTarget(width, height, [](int x, int y) {
      return Rgb{(x * 5 + y) % 256, (y * 3 + (x ^ y)) % 256, (255 - x * 2 + y) % 256};
    });
  }
  // Starts a run with placement options.
  StartResult startWith(const CompositionSettings& settings, const PlacementOptions& placement) {
    RunInputs in = inputs(settings);
    in.placement = placement;
    return run().start(in);
  }
};
