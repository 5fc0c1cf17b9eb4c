// A started desktop program on the headless platform, and helpers to drive it; the same in a
// folder of its own that is the working directory while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/aligned_buffer.h"
#include "composer/composition_run.h"
#include "database/database_file.h"
#include "database/minipic.h"
#include "imagefile/pixel_image.h"
#include "platform/headless/headless_platform.h"
#include "resources/panel_template.h"
#include "shell/control_panel.h"
#include "shell/desktop_state.h"
#include "shell/grid_view.h"
#include "shell/job_loop.h"
#include "shell/main_window.h"
#include "shell/preview.h"
#include "shell/window_events.h"
#include "support/temp_dir.h"

// Resets the platform and every piece of shell state between tests.
inline void resetShell() {
  resetDesktop();
  headless::reset();
  setAllocationHooks(alignedAllocate, alignedRelease);
  installWindowEvents();
}

// Delivers every waiting message (one per loop turn) and returns the number of turns.
inline int deliverAll() {
  int turns = 0, exitCode = 0;
  while (headless::waitingMessages() > 0 && loopTurn(exitCode)) ++turns;
  return turns;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { resetShell(); }
  void TearDown() override { resetShell(); }

  // Starts with the display depth given; expects the window on screen.
  void start(int depth = 32) {
    headless::setDisplayBitsPerPixel(depth);
    ASSERT_EQ(createMainWindow(), WindowStart::Shown);
  }

  void type(int id, const std::string& text) {
    headless::postTyping(id, text);
    deliverAll();
  }
  void click(int id) {
    headless::postClick(id);
    deliverAll();
  }
  void scroll(int id, ScrollRequest request, int position = 0) {
    headless::postScroll(id, request, position);
    deliverAll();
  }

  // A picture of the given size whose pixel (x, y) has blue x, green y, red 7 (low bytes).
  static PixelImage* gradientPicture(int width, int height) {
    PixelImage* p = newPicture(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = p->pixels + (static_cast<std::size_t>(y) * width + x) * 4;
        px[0] = static_cast<std::uint8_t>(x);
        px[1] = static_cast<std::uint8_t>(y);
        px[2] = 7;
      }
    }
    return p;
  }

  // Makes the open database hold `count` MiniPics, newest first, named m0 (head) upwards;
  // MiniPic i has its level 0 filled with blue i + 1.
  void openDatabaseWith(int count, bool landscape = true) {
    desktop().database.reset();
    miniPics_.clear();
    auto* database = new MiniPicDatabase;
    MiniPic* previous = nullptr;
    for (int i = 0; i < count; ++i) {
      MiniPic* m = newMiniPic();
      m->landscape = landscape ? 1 : 0;
      std::snprintf(m->name, sizeof m->name, "m%d", i);
      for (int p = 0; p < 64 * 48; ++p) m->levels[p * 4] = static_cast<std::uint8_t>(i + 1);
      m->prev = previous;
      if (previous) previous->next = m;
      else database->head = m;
      previous = m;
      miniPics_.push_back(m);
    }
    database->count = count;
    desktop().database.reset(database);
  }

  std::vector<MiniPic*> miniPics_;  // the open database's MiniPics, head first
};

// The desktop program keeps its databases and saves its results under bare names in the
// working directory: tests of those run in a folder of their own, the working directory
// from SetUp to TearDown.
class ShellTestInFolder : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    ShellTest::TearDown();
    std::filesystem::current_path(previous_);
  }

  TempDir dir_;
  std::filesystem::path previous_;
};
