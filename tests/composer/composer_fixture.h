// What the composer tests share: feedback hooks that record what the engine shows and own
// the preview's current picture, a target picture file, and a database built in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/feedback.h"
#include "common/panel_texts.h"
#include "composer/composition_run.h"
#include "database/database_file.h"
#include "database/open_database.h"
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

// The feedback hooks of the tests. The preview's current picture is owned here, as the
// desktop program's preview owns it.
struct Recorder {
  static inline std::vector<std::string> statuses;
  static inline std::vector<std::string> questions;  // "caption|text"
  static inline PixelImage* current = nullptr;
  static inline bool answer = false;
  static inline int redraws = 0;
  static inline int clears = 0;
  static inline int shownFromTop = 0;
  static inline int sizeLabels = 0;
  static inline Snapshot lastRedrawn;  // the current picture at the last redraw
  static inline Snapshot lastShownFromTop;

  static void install() {
    reset();
    FeedbackHooks hooks;
    hooks.setStatus = [](const char* text) { statuses.emplace_back(text); };
    hooks.clearPreview = [] { ++clears; };
    hooks.setCurrentPicture = [](PixelImage* picture) {
      if (picture != current) freePicture(current);
      current = picture;
    };
    hooks.showCurrentPictureFromTop = [] {
      ++shownFromTop;
      lastShownFromTop = snapshotOf(current);
    };
    hooks.redrawCurrentPicture = [] {
      ++redraws;
      lastRedrawn = snapshotOf(current);
    };
    hooks.updateSizeLabel = [] { ++sizeLabels; };
    hooks.askYesNo = [](const char* caption, const char* text) {
      questions.push_back(std::string(caption) + "|" + text);
      return answer;
    };
    setFeedbackHooks(hooks);
  }
  static void reset() {
    freePicture(current);
    current = nullptr;
    statuses.clear();
    questions.clear();
    answer = false;
    redraws = clears = shownFromTop = sizeLabels = 0;
    lastRedrawn.clear();
    lastShownFromTop.clear();
  }
};

// Fills every level of a MiniPic from colour(level, x, y).
using LevelPainter = std::function<Rgb(int level, int x, int y)>;

class ComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingAllocator::install();
    Recorder::install();
    database_ = new MiniPicDatabase;
    setOpenDatabase(database_);
    PanelTexts& texts = panelTexts();
    copyText(texts.targetName, sizeof texts.targetName, "");
    copyText(texts.targetPath, sizeof texts.targetPath, "");
    copyText(texts.resultName, sizeof texts.resultName, dir_.file("QLTR_target.bmp").c_str());
  }
  void TearDown() override {
    CompositionRun& run = compositionRun();
    releaseRunTables(run);
    run.currentMiniPic = nullptr;
    run.outputPicture = nullptr;
    Recorder::reset();
    releaseDatabase();
    setFeedbackHooks(FeedbackHooks{});
    EXPECT_EQ(CountingAllocator::live, 0) << "pictures left allocated";
    setAllocationHooks(alignedAllocate, alignedRelease);
  }

  // Writes a width x height target file (BMP) painted by colour(x, y) and names it in the
  // panel texts as the chosen target.
  void makeTarget(int width, int height, const std::function<Rgb(int, int)>& colour,
                  const std::string& name = "target.bmp") {
    PixelImage* picture = newPicture(width, height);
    ASSERT_NE(picture, nullptr);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        setPixel(picture->pixels + (static_cast<std::size_t>(y) * width + x) * 4, colour(x, y));
    ASSERT_EQ(savePicture(picture, dir_.file(name).c_str()), SaveResult::Written);
    freePicture(picture);
    PanelTexts& texts = panelTexts();
    copyText(texts.targetPath, sizeof texts.targetPath, dir_.file(name).c_str());
    copyText(texts.targetName, sizeof texts.targetName, name.c_str());
  }

  // Puts a new MiniPic in front of the database's list, as an import does.
  MiniPic* addMiniPic(const char* name, bool landscape, const LevelPainter& colour) {
    MiniPic* m = newMiniPic();
    EXPECT_NE(m, nullptr);
    m->landscape = landscape ? 1 : 0;
    copyText(m->name, sizeof m->name, name);
    for (int level = 0; level < kLevelCount; ++level) {
      std::uint8_t* p = levelPixels(*m, level);
      for (int y = 0; y < levelHeight(*m, level); ++y)
        for (int x = 0; x < levelWidth(*m, level); ++x, p += 4) setPixel(p, colour(level, x, y));
    }
    m->next = database_->head;
    if (database_->head) database_->head->prev = m;
    database_->head = m;
    ++database_->count;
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
  MiniPicDatabase* database_ = nullptr;
};
