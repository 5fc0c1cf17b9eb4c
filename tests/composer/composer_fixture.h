// What the composer tests share: feedback hooks that record what the engine shows and own
// the preview's current picture, a target picture file, and a database built in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/engine_events.h"
#include "common/generator.h"
#include "common/text_copy.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "composer/composition_run.h"
#include "database/database_file.h"
#include "imagefile/pixel_image.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/temp_dir.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline Rgb pixelAt(const PixelImage& picture, int x, int y) {
  const std::uint8_t* p = picture.pixels + (static_cast<std::size_t>(y) * picture.width + x) * 4;
  return Rgb{p[2], p[1], p[0]};
}
inline void setPixel(std::uint8_t* p, Rgb c) {
  p[0] = static_cast<std::uint8_t>(c.b);
  p[1] = static_cast<std::uint8_t>(c.g);
  p[2] = static_cast<std::uint8_t>(c.r);
  p[3] = 0;
}

// A copy of a picture's red, green and blue, row-major.
using Snapshot = std::vector<Rgb>;
inline Snapshot snapshotOf(const PixelImage* picture) {
  Snapshot s;
  if (picture == nullptr) return s;
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) s.push_back(pixelAt(*picture, x, y));
  return s;
}

// What the engine tells the tests. The run's mosaic is borrowed, as the desktop program's
// preview borrows it.
struct Recorder {
  static inline std::vector<std::string> statuses;
  static inline std::vector<std::string> questions;   // "caption|text"
  static inline const PixelImage* current = nullptr;  // the picture last shown anew
  static inline bool answer = false;
  static inline int redraws = 0;       // changes of rows of the current picture
  static inline int shownFromTop = 0;  // new pictures
  static inline int progressEvents = 0;
  static inline RunProgress lastProgress;
  static inline Snapshot lastRedrawn;  // the current picture at the last change
  static inline Snapshot lastShownFromTop;

  static void install() {
    reset();
    EngineEvents events;
    events.status = [](void*, const char* text) { statuses.emplace_back(text); };
    events.pictureChanged = [](void*, const PictureChange& change) {
      if (change.newPicture) {
        current = change.picture;
        ++shownFromTop;
        lastShownFromTop = snapshotOf(current);
      } else {
        EXPECT_EQ(change.picture, current) << "rows changed of the picture on show";
        EXPECT_GT(change.rowCount, 0);
        ++redraws;
        lastRedrawn = snapshotOf(current);
      }
    };
    events.askYesNo = [](void*, const char* caption, const char* text) {
      questions.push_back(std::string(caption) + "|" + text);
      return answer;
    };
    events.progress = [](void*, const RunProgress& progress) {
      ++progressEvents;
      lastProgress = progress;
    };
    installEngineEvents(events);
  }
  static void reset() {
    current = nullptr;
    statuses.clear();
    questions.clear();
    answer = false;
    redraws = shownFromTop = progressEvents = 0;
    lastProgress = RunProgress{};
    lastRedrawn.clear();
    lastShownFromTop.clear();
  }
};

// The texts a run is started with, as the desktop program's panel keeps them.
struct RunTexts {
  char targetPath[512] = {};
  char targetName[512] = {};
  char resultName[512] = {};
};

// Fills every level of a MiniPic from colour(level, x, y).
// A run's settings as the panel's cases give them: the tile size and orientation, the fast
// comparator or not, mirroring, and the fields' texts as typed (null: the initial value).
struct PanelSettings {
  int sizeIndex = 0, orientation = 0;
  bool fast = false, mirror = true;
  const char* scale = nullptr;
  const char* repeatPercent = nullptr;
  const char* tint = nullptr;
  const char* hue = nullptr;
  const char* repeatCount = nullptr;
};

// The initial settings with the panel's changed as p says, each field parsed as the panel
// parses it.
inline CompositionSettings settingsOf(const PanelSettings& p) {
  CompositionSettings s = initialCompositionSettings();
  s.sizeIndex = p.sizeIndex;
  s.orientation = p.orientation;
  s.comparator = p.fast ? compareFast : compareAccurate;
  s.mirror = p.mirror;
  if (p.scale != nullptr) s.pictureScale = parseScale(p.scale);
  if (p.tint != nullptr) s.tintLimit = parsePercent(p.tint);
  if (p.hue != nullptr) s.hueShiftLimit = parsePercent(p.hue);
  if (p.repeatCount != nullptr) s.repeatCount = parseCount(p.repeatCount);
  if (p.repeatPercent != nullptr) s.repeatFraction = parsePercent(p.repeatPercent);
  return s;
}

using LevelPainter = std::function<Rgb(int level, int x, int y)>;

class ComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingAllocator::install();
    Recorder::install();
    database_ = std::make_unique<MiniPicDatabase>();
    copyText(texts_.resultName, sizeof texts_.resultName, dir_.file("QLTR_target.bmp").c_str());
  }
  void TearDown() override {
    run_.reset();
    Recorder::reset();
    database_.reset();
    installEngineEvents(EngineEvents{});
    EXPECT_EQ(CountingAllocator::live, 0) << "pictures left allocated";
    setAllocationHooks(alignedAllocate, alignedRelease);
  }

  // The run's inputs from the texts, the open database, the generator and the pool.
  RunInputs inputs(const CompositionSettings& settings) {
    RunInputs in;
    in.database = database_.get();
    in.targetPath = texts_.targetPath;
    in.targetName = texts_.targetName;
    in.resultName = texts_.resultName;
    in.settings = settings;
    in.generator = &generator_;
    in.pool = &pool_;
    return in;
  }
  // The start button, the loop's step and its test, on the fixture's run.
  StartResult startComposition(const CompositionSettings& settings) { return run().start(inputs(settings)); }
  StepResult compositionStep() { return run().step(); }
  bool compositionActive() { return run().active(); }
  CompositionRun& run() {
    if (!run_) run_ = std::make_unique<CompositionRun>();
    return *run_;
  }

  // Writes a width x height target file (BMP) painted by colour(x, y) and names it in the
  // texts as the chosen target.
  void makeTarget(int width, int height, const std::function<Rgb(int, int)>& colour,
                  const std::string& name = "target.bmp") {
    PixelImage* picture = newPicture(width, height);
    ASSERT_NE(picture, nullptr);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        setPixel(picture->pixels + (static_cast<std::size_t>(y) * width + x) * 4, colour(x, y));
    ASSERT_EQ(savePicture(picture, dir_.file(name).c_str()), SaveResult::Written);
    freePicture(picture);
    copyText(texts_.targetPath, sizeof texts_.targetPath, dir_.file(name).c_str());
    copyText(texts_.targetName, sizeof texts_.targetName, name.c_str());
  }

  // Puts a new MiniPic in front of the database's list, as an import does.
  MiniPic* addMiniPic(const char* name, bool landscape, const LevelPainter& colour) {
    return addMiniPicTo(*database_, name, landscape, colour);
  }
  // The same, in front of another database's list.
  static MiniPic* addMiniPicTo(MiniPicDatabase& database, const char* name, bool landscape,
                               const LevelPainter& colour) {
    MiniPic* m = newMiniPic();
    EXPECT_NE(m, nullptr);
    m->landscape = landscape ? 1 : 0;
    copyText(m->name, sizeof m->name, name);
    for (int level = 0; level < kLevelCount; ++level) {
      std::uint8_t* p = levelPixels(*m, level);
      for (int y = 0; y < levelHeight(*m, level); ++y)
        for (int x = 0; x < levelWidth(*m, level); ++x, p += 4) setPixel(p, colour(level, x, y));
    }
    linkAtHead(database, m);
    return m;
  }

  // Six MiniPics of both orientations, coloured, grey and black, each level with some detail.
  void addColourfulMiniPics() {
    const Rgb colours[] = {{210, 60, 40}, {40, 190, 80}, {50, 70, 230}, {128, 128, 128}, {0, 0, 0}, {240, 230, 120}};
    const bool landscape[] = {true, false, true, false, false, true};
    for (int i = 0; i < 6; ++i) {
      const Rgb c = colours[i];
      const std::string name = "tile" + std::to_string(i) + ".bmp";
      addMiniPic(name.c_str(), landscape[i], [c, i](int level, int x, int y) {
        if (c.r == c.g && c.g == c.b) return c;
        return Rgb{(c.r + x * (level + 1) + i) % 256, (c.g + y * 3) % 256, (c.b + (x ^ y) * 2) % 256};
      });
    }
  }

  // Runs steps until the run is over; returns how many there were.
  int runToEnd() {
    int steps = 0;
    while (compositionActive() && steps < 100000) {
      compositionStep();
      ++steps;
    }
    return steps;
  }

  TempDir dir_;
  std::unique_ptr<MiniPicDatabase> database_;
  RunTexts texts_;
  Generator generator_;
  WorkerPool pool_{availableThreads()};
  std::unique_ptr<CompositionRun> run_;  // made on first use, released before the checks
};
