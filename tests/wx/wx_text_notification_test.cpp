// Text set by the program into an edit field is reported once per setting, the same text
// included: choosing a database sets the Name edit and relies on hearing of it every time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/control_panel.h"
#include "shell/desktop_state.h"
#include "wx/wx_fixture.h"

namespace {

std::vector<std::string> heard;

void recordNameEdit() {
  char text[512];
  platformGetText(kDatabaseName, text, sizeof text);
  heard.push_back(text);
}

// The window with the Name edit's command recording what the edit holds each time.
class WxTextNotification : public WxWindowTest {
 protected:
  void SetUp() override {
    PanelCommands commands;
    commands.databaseNameChanged = recordNameEdit;
    desktop().commands = commands;
    WxWindowTest::SetUp();
    heard.clear();
  }
  void TearDown() override {
    desktop().commands = PanelCommands();
    WxWindowTest::TearDown();
  }
};

TEST_F(WxTextNotification, EverySettingOfAnEditIsHeardOnceWithItsNewText) {
  platformSetText(kDatabaseName, "holiday");
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{"holiday"});
  platformSetText(kDatabaseName, "holiday");  // unchanged, still reported
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"holiday", "holiday"}));
  platformSetText(kDatabaseName, "");
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"holiday", "holiday", ""}));
}

}  // namespace
