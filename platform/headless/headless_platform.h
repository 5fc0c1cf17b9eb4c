// The platform for tests: controls are records, the surface is a buffer, messages are
// posted by the test and delivered one per loop turn, choosers and message boxes answer
// from a script, the display depth is a setting, time is counted and never waited for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

struct ScrollBarState {
  int min = 0, max = 100, page = 0, position = 0;
  bool enabled = true;
};

struct MessageBoxRecord {
  bool question;  // false: stop message
  std::string title, text;
};

struct ChooserRecord {
  std::string filter;  // description and pattern pairs, joined with '|'
  std::string title, initialName;
};

// Back to the state of a program that has not started, with depth 32, no script and
// nothing posted.
void reset();

// Settings made before start-up.
void setDisplayBitsPerPixel(int bits);
void failWindowCreation(bool fail);
void setTickCount(std::uint32_t ticks);

// Scripts, used in order. A chooser with no answer left is cancelled; a question with no
// answer left is answered no.
void answerChooser(const std::string& fullPath, const std::string& fileName);
void cancelChooser();
void answerQuestion(bool yes);

// Messages the loop delivers, one per turn, in the order posted.
void postClick(int id);                            // check box: mark toggled; radio button: selected; then Clicked
void postTyping(int id, const std::string& text);  // the field now holds text; TextChanged
void postScroll(int id, ScrollRequest request, int position = 0);
void postMousePress(MouseButton button, int x, int y);  // relative to the preview's corner
void postClose();
void postActivationLoss();  // another window becomes active
int waitingMessages();

// What the program did.
bool windowCreated();
bool windowShown();
bool panelExists();
bool mainWindowActive();
std::string text(int id);
std::vector<std::string> textsSet(int id);  // every text the program set, in order
bool checked(int id);
bool enabled(int id);
ScrollBarState scrollBar(int id);
// The surface pixel as last written: a 16-bit value after 16-bit writes, else 32-bit.
std::uint32_t surfacePixel(int x, int y);
const std::vector<MessageBoxRecord>& messageBoxes();
const std::vector<ChooserRecord>& choosers();
int sleepCount();
int surfaceWrites();

}  // namespace headless
