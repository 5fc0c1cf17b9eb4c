// The wx platform on a real (virtual) display. The tests run inside the program's own
// event loop, as the shell does.
#include <gtest/gtest.h>

#include <wx/uiaction.h>
#include <wx/wx.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/wx/wx_controls_from_template.h"
#include "platform/wx/wx_state.h"
#include "common/aligned_buffer.h"
#include "database/database_file.h"
#include "imagefile/pixel_image.h"
#include "database/open_database.h"
#include "resources/panel_template.h"
#include "resources/program_icon.h"
#include "shell/grid_view.h"
#include "shell/control_panel.h"
#include "shell/desktop_program.h"
#include "shell/feedback_hooks.h"
#include "shell/main_window.h"
#include "shell/preview.h"
#include "support/run_program.h"
#include "wx/wx_fixture.h"

namespace {

using WxPlatformTest = WxWindowTest;

TEST_F(WxPlatformTest, EveryTextFitsAndThePreviewIsShownOneToOne) {
  EXPECT_TRUE(clippedPanelItems().empty());
  for (int i : clippedPanelItems()) ADD_FAILURE() << "clipped: " << panelTemplate().items[i].text;

  EXPECT_EQ(wxState().preview->GetClientSize(), wxSize(512, 512));
  const wxRect preview = rectOf(kPreview);
  const wxRect vertical = rectOf(kVerticalBar), horizontal = rectOf(kHorizontalBar);
  EXPECT_EQ(vertical.GetLeft(), preview.GetRight() + 1);
  EXPECT_EQ(vertical.GetTop(), preview.GetTop());
  EXPECT_EQ(horizontal.GetTop(), preview.GetBottom() + 1);
  EXPECT_EQ(horizontal.GetLeft(), preview.GetLeft());

  const wxRect panel(wxPoint(0, 0), wxState().panel->GetClientSize());
  for (wxWindow* w : wxState().itemWindows) EXPECT_TRUE(panel.Contains(w->GetRect())) << w->GetLabel();
  EXPECT_EQ(wxState().frame->GetClientSize(), wxState().panel->GetSize());
}

TEST_F(WxPlatformTest, PanelStartsAtItsDefaultsAndChecksTextSetByTheProgram) {
  char text[512];
  platformGetText(kStatusLine, text, sizeof text);
  EXPECT_STREQ(text, "Quiltora - Version 1.21");
  platformGetText(kPictureScale, text, sizeof text);
  EXPECT_STREQ(text, "3.00");
  EXPECT_TRUE(platformIsChecked(kSizeSmall));
  EXPECT_FALSE(platformIsChecked(kSizeLarge));
  EXPECT_TRUE(platformIsChecked(kProcessAccurate));
  EXPECT_FALSE(wxControl(kAddFile)->window->IsEnabled());

  platformSetText(kFadeToBlackPercent, "150");
  platformGetText(kFadeToBlackPercent, text, sizeof text);
  EXPECT_STREQ(text, "100");
  platformSetText(kPictureScale, "0.01");
  platformGetText(kPictureScale, text, sizeof text);
  EXPECT_STREQ(text, "0.1");
}

TEST_F(WxPlatformTest, SurfaceKeepsWhatWasWrittenInBothFormats) {
  std::vector<std::uint32_t> wide(512 * 512, 0);
  wide[0] = 0x0FFFFFFF;
  wide[513] = 0x00123456;
  platformWriteSurface(wide.data(), 32);
  settle();
  std::vector<std::uint32_t> back(512 * 512, 1);
  platformReadSurface(back.data(), 32);
  EXPECT_EQ(back[0], 0x00FFFFFFu);
  EXPECT_EQ(back[513], 0x00123456u);

  std::vector<std::uint16_t> narrow(512 * 512, 0);
  narrow[7] = 31 * 1024 + 16 * 32 + 3;
  platformWriteSurface(narrow.data(), 16);
  std::vector<std::uint16_t> narrowBack(512 * 512, 1);
  platformReadSurface(narrowBack.data(), 16);
  EXPECT_EQ(narrowBack[7], 31 * 1024 + 16 * 32 + 3);
  EXPECT_EQ(narrowBack[8], 0);
}

TEST_F(WxPlatformTest, ScrollBarsAreDisabledWhenNothingScrolls) {
  auto* bar = static_cast<wxScrollBar*>(wxControl(kHorizontalBar)->window);
  EXPECT_FALSE(bar->IsEnabled());
  platformSetScrollRange(kHorizontalBar, 0, 999, 512);
  EXPECT_TRUE(bar->IsEnabled());
  platformSetScrollPosition(kHorizontalBar, 5000);
  EXPECT_EQ(wxControl(kHorizontalBar)->scroll.position, 488);
  EXPECT_EQ(bar->GetThumbPosition(), 488);
  platformSetScrollRange(kHorizontalBar, 0, 511, 512);
  EXPECT_FALSE(bar->IsEnabled());
}

TEST_F(WxPlatformTest, DisplayOfDepth24HasThirtyTwoBitsPerPixel) {
  EXPECT_EQ(platformDisplayBitsPerPixel(), 32);
  EXPECT_EQ(previewState().bitsPerPixel, 32);
}

TEST_F(WxPlatformTest, ClosingTheWindowEndsTheProgramWithZero) {
  wxState().frame->Destroy();
  wxState().frame = nullptr;
  settle();
  wxTheApp->CallAfter([] {
    if (wxState().frame) wxState().frame->Close();
  });
  EXPECT_EQ(desktopProgram(), 0);
  EXPECT_EQ(wxState().panel, nullptr);
}

TEST_F(WxPlatformTest, WheelOverThePreviewScrollsByLines) {
  PixelImage* picture = newPicture(1000, 600);
  ASSERT_NE(picture, nullptr);
  replaceCurrentPicture(picture);
  showCurrentPictureFromTop();
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.m_wheelRotation = -120;
  wheel.m_wheelDelta = 120;
  wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
  wxState().preview->GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(previewState().scrollY, 16);
  EXPECT_EQ(wxControl(kVerticalBar)->scroll.position, 16);
  wheel.m_wheelRotation = 120;
  wxState().preview->GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(previewState().scrollY, 0);
}

TEST_F(WxPlatformTest, PressOnAThumbnailSelectsItByTheCursorPosition) {
  auto* database = new MiniPicDatabase;
  MiniPic* previous = nullptr;
  for (int i = 0; i < 3; ++i) {
    MiniPic* m = newMiniPic();
    ASSERT_NE(m, nullptr);
    m->landscape = 1;
    std::snprintf(m->name, sizeof m->name, "thumb%d", i);
    m->prev = previous;
    if (previous) previous->next = m; else database->head = m;
    previous = m;
  }
  database->count = 3;
  setOpenDatabase(database);
  redrawGrid();
  settle();

  wxUIActionSimulator mouse;
  const wxPoint corner = wxState().preview->GetScreenPosition();
  mouse.MouseMove(corner + wxPoint(79, 10));  // column 1, row 0
  mouse.MouseClick();
  for (int i = 0; i < 50 && gridState().selectedMiniPic == nullptr; ++i) {
    settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(gridState().selectedMiniPic, nullptr);
  EXPECT_STREQ(gridState().selectedMiniPic->name, "thumb1");
  char status[512];
  platformGetText(kStatusLine, status, sizeof status);
  EXPECT_STREQ(status, "thumb1");
  gridState().selectedMiniPic = nullptr;
  releaseDatabase();
}

TEST(WxIconTest, WindowIconIsTheInstalledDrawing) {
  wxImage::AddHandler(new wxPNGHandler);
  wxImage installed;
  ASSERT_TRUE(installed.LoadFile(QUILTORA_SOURCE_DIR "/resources/icons/quiltora-32.png", wxBITMAP_TYPE_PNG));
  ASSERT_EQ(installed.GetWidth(), 32);
  std::vector<std::uint8_t> drawn(32 * 32 * 4);
  drawProgramIcon(32, drawn.data());
  int differing = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const std::uint8_t* p = &drawn[(y * 32 + x) * 4];
      differing += installed.GetRed(x, y) != p[0] || installed.GetGreen(x, y) != p[1] ||
                   installed.GetBlue(x, y) != p[2];
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(WxProgramTest, WithoutADisplayTheProgramEndsWithOne) {
  ProgramResult result = runProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", QUILTORA_PROGRAM});
  EXPECT_EQ(result.exitCode, 1);
}

int argcSaved = 0;
char** argvSaved = nullptr;

int runTests() {
  wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                        const wxString& msg) {
    ADD_FAILURE() << "wx assertion " << cond << " " << msg << " at " << file << ":" << line;
  });
  setAllocationHooks(alignedAllocate, alignedRelease);
  ::testing::InitGoogleTest(&argcSaved, argvSaved);
  return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
  argcSaved = argc;
  argvSaved = argv;
  return platformRunProgram(argc, argv, runTests);
}
