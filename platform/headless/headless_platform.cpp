/*
 * Plays the windowing toolkit in plain memory, so that a program runs without a screen while a
 * test drives and inspects it. The platform functions and those of namespace headless share one
 * State. The post functions queue closures, which platformHandleNextMessage runs one at a time;
 * those for controls update the record first and then tell the program through notify. Answers to
 * choosers and questions are scripted beforehand and used up in order. Controls exist only after
 * platformCreateMainWindow has built them from the template.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>

#include "resources/dialog_template.h"

namespace {

struct ControlRecord {
  ControlKind kind = ControlKind::Label;
  std::string text;
  std::vector<std::string> texts;  // every text set, in order
  bool checked = false;
  bool enabled = true;
  int group = -1;  // radio buttons: index of the item that starts their group
  headless::ScrollBarState bar;
};

// One scripted reply to a file chooser; answered is false for a cancel.
struct Chooser {
  bool answered;
  std::string fullPath, fileName;
};

struct State {
  PlatformHandlers handlers;
  int displayBits = 32;
  bool failCreation = false;
  std::uint32_t ticks = 0;
  bool created = false, shown = false, panel = false, active = false;
  std::map<int, ControlRecord> controls;
  // Row by row, each word holding a pixel as it was written, in the layout surfaceBits tells.
  std::vector<std::uint32_t> surface = std::vector<std::uint32_t>(kSurfaceSide * kSurfaceSide, 0);
  int surfaceBits = 32;
  int surfaceWrites = 0;
  std::deque<std::function<void()>> queue;
  // Kept apart from queue, so that a quit takes effect only after the messages still waiting,
  // including those posted after it.
  bool quitPosted = false;
  int quitCode = 0;
  std::deque<Chooser> chooserScript;
  std::deque<bool> questionScript;
  std::vector<headless::MessageBoxRecord> boxes;
  std::vector<headless::ChooserRecord> chooserLog;
  int sleeps = 0;
};

// Made on first use. reset assigns into this same object, so references to it stay good.
State& state() {
  static State s;
  return s;
}

// Null for an unknown id. The pointer leads into a std::map, whose nodes stay put, so it holds
// until the controls are cleared or the state is reset.
ControlRecord* control(int id) {
  auto found = state().controls.find(id);
  return found == state().controls.end() ? nullptr : &found->second;
}

// Events are dropped once the panel is destroyed, or when the program has set no handler.
void notify(const PanelEvent& event) {
  if (state().panel && state().handlers.panelEvent) state().handlers.panelEvent(event);
}

void notifyText(int id) {
  PanelEvent event;
  event.kind = PanelEventKind::TextChanged;
  event.id = id;
  notify(event);
}

// The id must name an existing control, which the callers check first. The whole group is cleared
// before the one is set, so exactly one button of it ends up checked.
void selectRadio(int id) {
  ControlRecord* c = control(id);
  for (auto& [otherId, other] : state().controls) {
    if (other.kind == ControlKind::RadioButton && other.group == c->group) other.checked = false;
  }
  c->checked = true;
}

// 5 bits a channel out to 8 and back loses nothing.
std::uint32_t widen16(std::uint32_t v) {
  // The top bits are repeated at the bottom so that full intensity stays full: 31 becomes 248 | 7
  // = 255, and 16 becomes 128 | 4 = 132, which narrow32 shifts back to 16.
  auto channel = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
  return (channel((v >> 10) & 31) << 16) | (channel((v >> 5) & 31) << 8) | channel(v & 31);
}
std::uint32_t narrow32(std::uint32_t v) {
  return (((v >> 16) & 0xFF) >> 3) << 10 | (((v >> 8) & 0xFF) >> 3) << 5 | ((v & 0xFF) >> 3);
}

// Keeps the position where the page still fits the range. With min 0, max 99 and page 10 the
// highest position is 90, so 95 becomes 90. A page that covers the whole range disables the bar
// and puts the position at min.
void applyScrollState(ControlRecord& c) {
  auto& bar = c.bar;
  bar.enabled = bar.max - bar.min + 1 > bar.page;
  int highest = bar.max - bar.page + 1;
  if (highest < bar.min) highest = bar.min;
  if (bar.position > highest) bar.position = highest;
  if (bar.position < bar.min) bar.position = bar.min;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The platform operations.

int platformRunProgram(int, char**, int (*program)()) { return program(); }

void platformSetHandlers(const PlatformHandlers& handlers) { state().handlers = handlers; }

bool platformCreateMainWindow(const char*, const DialogTemplate& panel) {
  State& s = state();
  // A failure asked for by the test returns before anything is changed.
  if (s.failCreation) return false;
  s.created = true;
  s.panel = true;
  s.controls.clear();
  int group = -1;
  for (int i = 0; i < panel.itemCount; ++i) {
    const DialogItem& item = panel.items[i];
    // An item with a negative id cannot be looked up later, so it gets no record.
    if (item.id < 0) continue;
    ControlRecord c;
    c.kind = item.kind;
    if (item.kind != ControlKind::Picture && item.kind != ControlKind::ScrollBar) c.text = item.text;
    c.enabled = (item.style & kDisabled) == 0;
    if (item.kind == ControlKind::RadioButton) {
      // The first radio button opens a group even without the style flag. The item's index names
      // the group, so no two groups share a number.
      if ((item.style & kGroupStart) != 0 || group < 0) {
        group = i;
        c.checked = true;  // the first of a group starts selected, as the real toolkit does
      }
      c.group = group;
    }
    s.controls[item.id] = c;
  }
  // Zero is black in both pixel layouts, so surfaceBits can stay as it is.
  std::fill(s.surface.begin(), s.surface.end(), 0);
  return true;
}

void platformShowMainWindow() {
  state().shown = true;
  state().active = true;
}
// The records stay for the test to read; the panel hears nothing more.
void platformDestroyPanel() { state().panel = false; }
bool platformMainWindowActive() { return state().active; }
void platformActivateMainWindow() { state().active = true; }

// Cuts the text to fit and ends it with a zero: "hello" into a size of 4 gives "hel". An unknown
// id gives an empty string; a size of 0 or less leaves the buffer untouched.
void platformGetText(int id, char* buffer, int size) {
  if (size <= 0) return;
  ControlRecord* c = control(id);
  std::string text = c ? c->text : std::string();
  std::size_t n = text.size() < static_cast<std::size_t>(size - 1) ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void platformSetText(int id, const char* text) {
  ControlRecord* c = control(id);
  if (!c) return;
  c->text = text;
  c->texts.emplace_back(text);
  // Setting an edit's text raises the same event as typing. The handler runs inside this call, so
  // a handler that itself sets an edit's text is entered again.
  if (c->kind == ControlKind::Edit) notifyText(id);
}

void platformControlSize(int id, int& width, int& height) {
  // The preview: the 512 x 512 bitmap inside a one-pixel sunken edge.
  width = height = 0;
  ControlRecord* c = control(id);
  if (c && c->kind == ControlKind::Picture) width = height = kSurfaceSide + 2;
}

bool platformIsChecked(int id) {
  ControlRecord* c = control(id);
  return c && c->checked;
}

// Sends no event, unlike a posted click. Unchecking a radio button selects no other, so its group
// may be left with none.
void platformSetChecked(int id, bool checked) {
  ControlRecord* c = control(id);
  if (!c) return;
  if (c->kind == ControlKind::RadioButton && checked) {
    selectRadio(id);
  } else {
    c->checked = checked;
  }
}

void platformEnable(int id, bool enabled) {
  if (ControlRecord* c = control(id)) c->enabled = enabled;
}

// The position already held is pulled into the new range.
void platformSetScrollRange(int id, int min, int max, int page) {
  ControlRecord* c = control(id);
  if (!c) return;
  c->bar.min = min;
  c->bar.max = max;
  c->bar.page = page;
  applyScrollState(*c);
}

// The position is clamped to the range in force now, so the range has to be set first; widening it
// later does not bring back a position that was cut.
void platformSetScrollPosition(int id, int position) {
  ControlRecord* c = control(id);
  if (!c) return;
  c->bar.position = position;
  applyScrollState(*c);
}

// Converts only when the depth asked for differs from the one last written; otherwise the words
// come back unchanged. pixels must have room for kSurfaceSide x kSurfaceSide pixels of that depth.
void platformReadSurface(void* pixels, int bitsPerPixel) {
  State& s = state();
  for (std::size_t i = 0; i < s.surface.size(); ++i) {
    std::uint32_t v = s.surface[i];
    if (bitsPerPixel == 16) {
      static_cast<std::uint16_t*>(pixels)[i] = static_cast<std::uint16_t>(s.surfaceBits == 16 ? v : narrow32(v));
    } else {
      static_cast<std::uint32_t*>(pixels)[i] = s.surfaceBits == 16 ? widen16(v) : v;
    }
  }
}

// Stores the words unconverted and notes their depth, leaving conversion to the reader. Any depth
// but 16 is taken as 32.
void platformWriteSurface(const void* pixels, int bitsPerPixel) {
  State& s = state();
  for (std::size_t i = 0; i < s.surface.size(); ++i) {
    s.surface[i] = bitsPerPixel == 16 ? static_cast<const std::uint16_t*>(pixels)[i]
                                      : static_cast<const std::uint32_t*>(pixels)[i];
  }
  s.surfaceBits = bitsPerPixel == 16 ? 16 : 32;
  ++s.surfaceWrites;
}

int platformDisplayBitsPerPixel() { return state().displayBits; }

bool platformChooseFile(const FileChooserRequest& request, FileChoice& choice) {
  State& s = state();
  headless::ChooserRecord record;
  // The filter is a run of zero-terminated strings closed by an empty one. It is logged joined by
  // bars: "A", "*.a" becomes "A|*.a".
  for (const char* p = request.filter; *p; p += std::strlen(p) + 1) {
    if (!record.filter.empty()) record.filter += '|';
    record.filter += p;
  }
  record.title = request.title;
  record.initialName = request.initialName;
  // Logged before the script is consulted, so cancelled choosers appear too.
  s.chooserLog.push_back(record);
  // With no answer scripted, the chooser counts as cancelled.
  if (s.chooserScript.empty()) return false;
  Chooser answer = s.chooserScript.front();
  s.chooserScript.pop_front();
  // As the real chooser: a result that does not fit its 512-byte field is no result.
  if (!answer.answered || answer.fullPath.size() > 511 || answer.fileName.size() > 511) return false;
  std::snprintf(choice.fullPath, sizeof choice.fullPath, "%s", answer.fullPath.c_str());
  std::snprintf(choice.fileName, sizeof choice.fileName, "%s", answer.fileName.c_str());
  return true;
}

void platformStopMessage(const char* title, const char* text) { state().boxes.push_back({false, title, text}); }

bool platformAskYesNo(const char* title, const char* text) {
  State& s = state();
  s.boxes.push_back({true, title, text});
  // An unscripted question is answered no, though its box is still recorded.
  if (s.questionScript.empty()) return false;
  bool yes = s.questionScript.front();
  s.questionScript.pop_front();
  return yes;
}

bool platformMessageWaiting() { return !state().queue.empty() || state().quitPosted; }

bool platformHandleNextMessage(int& exitCode) {
  State& s = state();
  if (!s.queue.empty()) {
    auto message = std::move(s.queue.front());
    // The message leaves the queue before it runs, since it may post others or handle messages
    // itself.
    s.queue.pop_front();
    message();
    return true;
  }
  // Nothing but the quit message (a real queue would block here; tests never let it).
  s.quitPosted = false;
  exitCode = s.quitCode;
  return false;
}

// A later call replaces the exit code of one not yet handled.
void platformPostQuit(int exitCode) {
  state().quitPosted = true;
  state().quitCode = exitCode;
}

std::uint32_t platformTickCount() { return state().ticks; }
// Returns at once and only counts the call; the tick count moves only when the test sets it.
void platformSleep(int) { ++state().sleeps; }

// ---------------------------------------------------------------------------------------
// The test's side.

namespace headless {

// Drops everything, including the program's handlers, queued messages and unused answers.
void reset() { state() = State(); }
void setDisplayBitsPerPixel(int bits) { state().displayBits = bits; }
void failWindowCreation(bool fail) { state().failCreation = fail; }
void setTickCount(std::uint32_t ticks) { state().ticks = ticks; }

void answerChooser(const std::string& fullPath, const std::string& fileName) {
  state().chooserScript.push_back({true, fullPath, fileName});
}
void cancelChooser() { state().chooserScript.push_back({false, "", ""}); }
void answerQuestion(bool yes) { state().questionScript.push_back(yes); }

void postClick(int id) {
  state().queue.push_back([id] {
    // Checked when the message runs, not when it is posted, so earlier messages can still disable
    // the control or remove the panel.
    ControlRecord* c = control(id);
    if (!c || !c->enabled || !state().panel) return;
    // The state changes before the event goes out, so the handler already reads the new one.
    if (c->kind == ControlKind::CheckBox) c->checked = !c->checked;
    if (c->kind == ControlKind::RadioButton) selectRadio(id);
    PanelEvent event;
    event.kind = PanelEventKind::Clicked;
    event.id = id;
    notify(event);
  });
}

void postTyping(int id, const std::string& text) {
  state().queue.push_back([id, text] {
    ControlRecord* c = control(id);
    if (!c || !c->enabled || c->kind != ControlKind::Edit) return;
    // Goes into text but not texts, which keeps only what the program set.
    c->text = text;
    notifyText(id);
  });
}

void postScroll(int id, ScrollRequest request, int position) {
  state().queue.push_back([id, request, position] {
    ControlRecord* c = control(id);
    if (!c || !c->bar.enabled) return;
    // The bar itself does not move; the program has to answer with platformSetScrollPosition.
    notify(scrollEvent(id, request, position));
  });
}

void postMousePress(MouseButton button, int x, int y) {
  state().queue.push_back([button, x, y] {
    PanelEvent event;
    event.kind = PanelEventKind::MousePress;
    event.button = button;
    event.x = x;
    event.y = y;
    notify(event);
  });
}

void postClose() {
  state().queue.push_back([] {
    // Only asks: closing or quitting is up to the program's handler.
    if (state().created && state().handlers.closeRequested) state().handlers.closeRequested();
  });
}

void postActivationLoss() {
  state().queue.push_back([] { state().active = false; });
}

// A posted quit is not counted, though platformMessageWaiting reports it.
int waitingMessages() { return static_cast<int>(state().queue.size()); }

bool windowCreated() { return state().created; }
bool windowShown() { return state().shown; }
bool panelExists() { return state().panel; }
bool mainWindowActive() { return state().active; }
std::string text(int id) {
  ControlRecord* c = control(id);
  return c ? c->text : std::string();
}
std::vector<std::string> textsSet(int id) {
  ControlRecord* c = control(id);
  return c ? c->texts : std::vector<std::string>();
}
bool checked(int id) { return platformIsChecked(id); }
// For a scroll bar the answer comes from its range and page, not from platformEnable.
bool enabled(int id) {
  ControlRecord* c = control(id);
  return c && (c->kind == ControlKind::ScrollBar ? c->bar.enabled : c->enabled);
}
ScrollBarState scrollBar(int id) {
  ControlRecord* c = control(id);
  return c ? c->bar : ScrollBarState();
}
// The raw word, in the depth of the last write. x and y must each lie from 0 to kSurfaceSide - 1,
// as nothing checks them here.
std::uint32_t surfacePixel(int x, int y) { return state().surface[y * kSurfaceSide + x]; }
const std::vector<MessageBoxRecord>& messageBoxes() { return state().boxes; }
const std::vector<ChooserRecord>& choosers() { return state().chooserLog; }
int sleepCount() { return state().sleeps; }
int surfaceWrites() { return state().surfaceWrites; }

}  // namespace headless
