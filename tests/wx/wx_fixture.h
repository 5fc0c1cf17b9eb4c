// What the desktop tests share: the program's window made afresh for each test, and ways
// to let the display's events reach it.
#pragma once

#include <gtest/gtest.h>

#include <wx/wx.h>

#include <chrono>
#include <functional>
#include <thread>

#include <cstdio>

#include "database/database_file.h"
#include "platform/platform.h"
#include "platform/wx/wx_state.h"
#include "shell/desktop_state.h"
#include "shell/grid_view.h"
#include "shell/main_window.h"
#include "shell/preview.h"
#include "shell/window_events.h"

// Handles what the display has sent until nothing waits.
inline void settle() {
  int exitCode = 0;
  for (int i = 0; i < 1000 && platformMessageWaiting(); ++i) {
    if (!platformHandleNextMessage(exitCode)) break;
  }
}

// Handles the display's events until done() holds; false after `seconds` without it.
inline bool settleUntil(const std::function<bool()>& done, double seconds = 3.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    settle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Handles the display's events for a moment, for things that should not happen.
inline void settleFor(int milliseconds) {
  settleUntil([] { return false; }, milliseconds / 1000.0);
}

// Opens a database of `count` landscape MiniPics named m0, m1, ... in list order and shows
// it as the grid.
inline void showGridOf(int count) {
  auto* database = new MiniPicDatabase;
  MiniPic* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    MiniPic* m = newMiniPic();
    ASSERT_NE(m, nullptr);
    m->landscape = 1;
    std::snprintf(m->name, sizeof m->name, "m%d", i);
    m->prev = previous;
    if (previous) previous->next = m;
    else database->head = m;
    previous = m;
  }
  database->count = count;
  desktop().database.reset(database);
  redrawGrid();
  settle();
}

class WxWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installWindowEvents();
    ASSERT_EQ(createMainWindow(), WindowStart::Shown);
    settle();
  }
  void TearDown() override {
    WxState& s = wxState();
    if (s.frame) s.frame->Destroy();
    s.frame = nullptr;
    s.panel = nullptr;
    s.preview = nullptr;
    s.controls.clear();
    s.itemWindows.clear();
    s.quitPosted = false;
    s.modal = ModalState();
    showOwnedPicture(nullptr);
    desktop().grid.selectedMiniPic = nullptr;
    desktop().grid.gridTopRow = 0;
    desktop().database.reset();
    settle();
  }
  static wxRect rectOf(int id) { return controlById(id)->window->GetRect(); }
};
