// Text set by the program into an edit field is reported once per setting, the same text
// included: choosing a database sets the Name edit and relies on hearing of it every time.
#include <gtest/gtest.h>

#include <wx/wx.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wx/wx_state.h"
#include "resources/panel_template.h"
#include "shell/control_panel.h"
#include "shell/desktop_state.h"
#include "shell/main_window.h"
#include "shell/preview.h"
#include "shell/window_events.h"

namespace {

std::vector<std::string> heard;

void recordNameEdit() {
  char text[512];
  platformGetText(kDatabaseName, text, sizeof text);
  heard.push_back(text);
}

void settle() {
  int exitCode = 0;
  for (int i = 0; i < 1000 && platformMessageWaiting(); ++i)
    if (!platformHandleNextMessage(exitCode)) break;
}

TEST(WxTextNotification, EverySettingOfAnEditIsHeardOnceWithItsNewText) {
  installWindowEvents();
  PanelCommands commands;
  commands.databaseNameChanged = recordNameEdit;
  desktop().commands = commands;
  ASSERT_EQ(createMainWindow(), WindowStart::Shown);
  settle();
  heard.clear();

  platformSetText(kDatabaseName, "holiday");
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{"holiday"});
  platformSetText(kDatabaseName, "holiday");  // unchanged, still reported
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"holiday", "holiday"}));
  platformSetText(kDatabaseName, "");
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"holiday", "holiday", ""}));

  desktop().commands = PanelCommands();
  WxState& s = wxState();
  if (s.frame) s.frame->Destroy();
  s.frame = nullptr;
  s.panel = nullptr;
  s.preview = nullptr;
  s.controls.clear();
  s.itemWindows.clear();
  s.quitPosted = false;
  showOwnedPicture(nullptr);
  settle();
}

}  // namespace
