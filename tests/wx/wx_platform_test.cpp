// The wx platform on a real (virtual) display. The tests run inside the program's own
// event loop, as the shell does.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/uiaction.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/aligned_buffer.h"
#include "database/database_file.h"
#include "imagefile/pixel_image.h"
#include "platform/platform.h"
#include "platform/wx/wx_controls_from_template.h"
#include "platform/wx/wx_state.h"
#include "resources/panel_template.h"
#include "resources/program_icon.h"
#include "shell/control_panel.h"
#include "shell/desktop_program.h"
#include "shell/desktop_state.h"
#include "shell/grid_view.h"
#include "shell/main_window.h"
#include "shell/preview.h"
#include "shell/status_line.h"
#include "shell/window_events.h"
#include "support/run_program.h"
#include "wx/wx_fixture.h"

namespace {

using WxPlatformTest = WxWindowTest;

TEST_F(WxPlatformTest, EveryTextFitsAndThePreviewIsShownOneToOne) {
  EXPECT_TRUE(clippedPanelItems().empty());
  // The check above only says that something is clipped; this loop names each such item by its
  // template text.
  for (int i : clippedPanelItems()) ADD_FAILURE() << "clipped: " << panelTemplate().items[i].text;

  EXPECT_EQ(wxState().preview->GetClientSize(), wxSize(512, 512));
  const wxRect preview = rectOf(kPreview);
  const wxRect vertical = rectOf(kVerticalBar), horizontal = rectOf(kHorizontalBar);
  // wxRect's GetRight() and GetBottom() are the last pixel inside the rectangle, so + 1 means that
  // the bars touch the preview with neither a gap nor an overlap.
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
  EXPECT_FALSE(controlById(kAddFile)->window->IsEnabled());

  // Text set by the program is held to the field's range as well: 150 reads back as 100, and 0.01
  // below reads back as 0.1.
  platformSetText(kFadeToBlackPercent, "150");
  platformGetText(kFadeToBlackPercent, text, sizeof text);
  EXPECT_STREQ(text, "100");
  platformSetText(kPictureScale, "0.01");
  platformGetText(kPictureScale, text, sizeof text);
  EXPECT_STREQ(text, "0.1");
}

TEST_F(WxPlatformTest, SurfaceKeepsWhatWasWrittenInBothFormats) {
  std::vector<std::uint32_t> wide(512 * 512, 0);
  // The top byte is not kept: 0x0FFFFFFF reads back as 0x00FFFFFF.
  wide[0] = 0x0FFFFFFF;
  // Index 513 is row 1, column 1 (512 + 1), so a surface with a wrong row length would return this
  // value elsewhere.
  wide[513] = 0x00123456;
  platformWriteSurface(wide.data(), 32);
  settle();
  std::vector<std::uint32_t> back(512 * 512, 1);
  platformReadSurface(back.data(), 32);
  EXPECT_EQ(back[0], 0x00FFFFFFu);
  EXPECT_EQ(back[513], 0x00123456u);

  std::vector<std::uint16_t> narrow(512 * 512, 0);
  // Five bits for each colour: 31 in bits 10 to 14, 16 in bits 5 to 9 and 3 in bits 0 to 4, making
  // 32259.
  narrow[7] = 31 * 1024 + 16 * 32 + 3;
  platformWriteSurface(narrow.data(), 16);
  // Filled with 1, so that the 0 expected at index 8 proves the read stored it and did not merely
  // leave the buffer as it was.
  std::vector<std::uint16_t> narrowBack(512 * 512, 1);
  platformReadSurface(narrowBack.data(), 16);
  EXPECT_EQ(narrowBack[7], 31 * 1024 + 16 * 32 + 3);
  EXPECT_EQ(narrowBack[8], 0);
}

TEST_F(WxPlatformTest, ScrollBarsAreDisabledWhenNothingScrolls) {
  auto* bar = static_cast<wxScrollBar*>(controlById(kHorizontalBar)->window);
  EXPECT_FALSE(bar->IsEnabled());
  // The range is inclusive: 0 to 999 is 1000 units with 512 of them on show, so the furthest
  // position is 1000 - 512 = 488. The 5000 set below is held to that.
  platformSetScrollRange(kHorizontalBar, 0, 999, 512);
  EXPECT_TRUE(bar->IsEnabled());
  platformSetScrollPosition(kHorizontalBar, 5000);
  EXPECT_EQ(controlById(kHorizontalBar)->scroll.position, 488);
  EXPECT_EQ(bar->GetThumbPosition(), 488);
  // 512 units in a page of 512 leave nothing to scroll, which disables the bar again.
  platformSetScrollRange(kHorizontalBar, 0, 511, 512);
  EXPECT_FALSE(bar->IsEnabled());
}

TEST_F(WxPlatformTest, DisplayOfDepth24HasThirtyTwoBitsPerPixel) {
  EXPECT_EQ(platformDisplayBitsPerPixel(), 32);
  // The value kept in the desktop state must agree with what the platform reports.
  EXPECT_EQ(desktop().preview.bitsPerPixel, 32);
}

TEST_F(WxPlatformTest, ClosingTheWindowEndsTheProgramWithZero) {
  // The fixture's window is put away first, and settle() lets wx carry out the deferred deletion,
  // so that desktopProgram() starts without a window.
  wxState().frame->Destroy();
  wxState().frame = nullptr;
  settle();
  // Queued after settle() and before desktopProgram() blocks, so it runs inside the program's own
  // loop. Queued any earlier, settle() could run it while frame is null, the request would be lost
  // and the program would not end.
  wxTheApp->CallAfter([] {
    if (wxState().frame) wxState().frame->Close();
  });
  EXPECT_EQ(desktopProgram(), 0);
  EXPECT_EQ(wxState().panel, nullptr);
}

TEST_F(WxPlatformTest, WheelOverThePreviewScrollsByLines) {
  // At 600 pixels high, the picture exceeds the 512 pixel preview by 88, which leaves room for the
  // 16 pixel step expected below.
  OwnedPicture picture(newPicture(1000, 600));
  ASSERT_NE(picture, nullptr);
  showOwnedPicture(std::move(picture));
  showCurrentPictureFromTop();
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  // One notch downwards: a rotation of -120 over a delta of 120. The opposite notch further down
  // must return to 0.
  wheel.m_wheelRotation = -120;
  wheel.m_wheelDelta = 120;
  wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
  // The handler is called directly, so its effect is there on return, with no pointer to move and
  // no events to settle.
  wxState().preview->GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(desktop().preview.scrollY, 16);
  EXPECT_EQ(controlById(kVerticalBar)->scroll.position, 16);
  wheel.m_wheelRotation = 120;
  wxState().preview->GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(desktop().preview.scrollY, 0);
}

TEST_F(WxPlatformTest, PressesInTheGridAreMeasuredFromThePreviewsOuterCorner) {
  showGridOf(10);  // rows 0 and 1, the second with m7 to m9
  // The preview's outer rectangle, its border included.
  const wxPoint corner = wxState().panel->ClientToScreen(wxState().preview->GetPosition());
  const wxSize outer = wxState().preview->GetSize();
  ASSERT_GT(outer.x, kSurfaceSide);  // there is a border to be measured across
  struct Case {
    int x, y;
    const char* selected;  // nullptr: the press changes nothing
  };
  // With 4 taken off, a cell is 72 pixels wide and high, and a row holds seven cells. So 150, 80
  // gives column 146 / 72 = 2 and row 76 / 72 = 1, index 7 + 2 = 9. 222, 80 gives column 3 of that
  // row, index 10, one past the last MiniPic.
  const Case cases[] = {
      {76, 10, "m1"},         {75, 10, "m0"},  // x - 4 = 72 is column 1, 71 column 0
      {10, 76, "m7"},         {10, 75, "m0"},  // likewise for rows
      {1, 1, "m0"},           {0, 10, nullptr},   {10, 0, nullptr}, {outer.x - 1, 10, "m6"},
      {outer.x, 10, nullptr},                      // 0 < x < the control's width
      {150, 80, "m9"},        {222, 80, nullptr},  // no MiniPic in that cell
  };
  wxUIActionSimulator mouse;
  for (const Case& c : cases) {
    // Selection and status are cleared for each case, so a result left by the case before cannot
    // pass for this one.
    desktop().grid.selectedMiniPic = nullptr;
    setStatus("");
    mouse.MouseMove(corner + wxPoint(c.x, c.y));
    settleFor(20);
    mouse.MouseClick();
    // A press that should do nothing uses up its whole wait, so it gets 0.2 seconds; one that
    // should select returns as soon as it has.
    const bool selected = settleUntil([] { return desktop().grid.selectedMiniPic != nullptr; }, c.selected ? 2.0 : 0.2);
    char status[512];
    platformGetText(kStatusLine, status, sizeof status);
    if (c.selected) {
      // Must stop the test on failure, because the next line dereferences the selection.
      ASSERT_TRUE(selected) << c.x << ", " << c.y;
      EXPECT_STREQ(desktop().grid.selectedMiniPic->name, c.selected) << c.x << ", " << c.y;
      EXPECT_STREQ(status, c.selected);
    } else {
      EXPECT_FALSE(selected) << c.x << ", " << c.y << " selected " << desktop().grid.selectedMiniPic->name;
      EXPECT_STREQ(status, "");
    }
  }
}

// At namespace scope so that the handler below, which captures nothing, can add to it. The test
// clears it before each round of clicks.
std::vector<PanelEvent> pressesHeard;

TEST_F(WxPlatformTest, EveryPressOverThePanelIsHeardOnceDoubleClicksIncluded) {
  // A copy of the installed handlers with one replaced, so the others go on working as before.
  PlatformHandlers handlers = wxState().handlers;
  handlers.panelEvent = [](const PanelEvent& event) {
    if (event.kind == PanelEventKind::MousePress) pressesHeard.push_back(event);
  };
  platformSetHandlers(handlers);
  const wxPoint corner = wxState().panel->ClientToScreen(wxState().preview->GetPosition());
  struct Target {
    const char* what;
    wxPoint at;
  };
  // One target for each kind of window a press can land on, in screen coordinates. The press is
  // expected relative to the preview's corner whatever window is hit, so coordinates may be
  // negative for a target left of or above it.
  const Target targets[] = {
      {"the preview", corner + wxPoint(100, 100)},
      {"a label", wxState().itemWindows[1]->GetScreenRect().GetPosition() + wxPoint(3, 3)},
      {"a field", controlById(kTargetName)->window->GetScreenRect().GetPosition() + wxPoint(5, 5)},
      {"a group box", wxState().itemWindows[0]->GetScreenRect().GetPosition() + wxPoint(2, 30)},
      {"the panel", wxState().panel->GetScreenRect().GetPosition() + wxPoint(2, 2)},
  };
  wxUIActionSimulator mouse;
  for (const Target& t : targets) {
    for (int clicks : {1, 2}) {
      pressesHeard.clear();
      mouse.MouseMove(t.at);
      settleFor(600);  // longer than a double click, so the first click is a single one
      // Two clicks in quick succession reach the toolkit as a double click, which must still count
      // as exactly two presses.
      for (int i = 0; i < clicks; ++i) mouse.MouseClick();
      settleUntil([&] { return static_cast<int>(pressesHeard.size()) >= clicks; }, 2.0);
      // The wait above ends once enough presses have come; this one gives a surplus press time to
      // show up before the exact count is checked.
      settleFor(100);
      EXPECT_EQ(static_cast<int>(pressesHeard.size()), clicks) << t.what << ", " << clicks << " clicks";
      for (const PanelEvent& e : pressesHeard) {
        EXPECT_EQ(wxPoint(e.x, e.y), t.at - corner) << t.what;
        EXPECT_EQ(e.button, MouseButton::Left);
      }
    }
  }
}

TEST_F(WxPlatformTest, AFieldTakesNoMoreThanTheProgramReads) {
  // The toolkit lays the whole text out again on every keystroke: without a bound, typing
  // into a field costs more with every character already in it.
  wxWindow* field = controlById(kResultName)->window;
  wxUIActionSimulator keyboard;
  keyboard.MouseMove(field->GetScreenRect().GetPosition() + wxPoint(5, 5));
  settleFor(20);
  keyboard.MouseClick();
  // The keys go to whichever window has the focus, so typing must not begin before the field has
  // it.
  settleUntil([&] { return field->HasFocus(); });
  // 515 characters, of which 511 are to be kept: the 505 r's and then 012345. The differing digits
  // show that the end was cut off and not some other part.
  const std::string typed = std::string(505, 'r') + "0123456789";
  // Returns when xdotool has finished; the keystrokes wait in the display's queue until
  // settleUntil() handles them.
  ASSERT_EQ(std::system(("xdotool type --delay 1 " + typed).c_str()), 0);
  const std::string kept = typed.substr(0, 511);
  settleUntil([&] { return std::string(desktop().panel.resultName) == kept; });
  EXPECT_EQ(std::string(desktop().panel.resultName), kept);
  // Larger than the text typed, so a cut found here comes from the field and not from this buffer.
  char shown[1024];
  platformGetText(kResultName, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), kept);
}

TEST_F(WxPlatformTest, StatusTextsAreShownAsTheyAre) {
  auto* widget = static_cast<GtkWidget*>(controlById(kStatusLine)->window->GetHandle());
  ASSERT_TRUE(GTK_IS_LABEL(widget));
  // wx reads & in a label as the mark of a shortcut key, and GTK can read _ in the same way. Each
  // text must come through without losing or doubling one.
  for (const char* text : {"tom&jerry.jpg", "Loading: a&&b.bmp", "&", "_under_score_"}) {
    setStatus(text);
    settle();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget)), text);                   // what is on the screen
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(widget)), text);  // what is read out
    char back[512];
    platformGetText(kStatusLine, back, sizeof back);
    EXPECT_STREQ(back, text);
  }
}

TEST_F(WxPlatformTest, EveryPixelOfTheSurfaceIsOnTheScreen) {
  std::vector<std::uint32_t> pattern(kSurfaceSide * kSurfaceSide);
  for (int y = 0; y < kSurfaceSide; ++y) {
    // The first colour byte follows x (0x20 to 0x5F) and the last follows y (0x60 to 0x9F), with
    // no carry between them: pixel 65, 2 is 0x00214062. Neighbours always differ, so a picture
    // shifted by one pixel is noticed.
    for (int x = 0; x < kSurfaceSide; ++x) pattern[y * kSurfaceSide + x] = 0x00204060u + (x % 64) * 0x10000u + (y % 64);
  }
  platformWriteSurface(pattern.data(), 32);
  settleFor(50);
  wxWindow* preview = wxState().preview;
  const wxPoint inner = preview->GetScreenPosition();
  ASSERT_EQ(preview->GetClientSize(), wxSize(kSurfaceSide, kSurfaceSide));
  // Waits until the display server has worked through the drawing requests; the shot could
  // otherwise be taken before they are done.
  gdk_display_sync(gdk_display_get_default());
  // Taken from the root window, that is, from the screen itself, so anything lying over the
  // preview counts as a mismatch too.
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), inner.x, inner.y, kSurfaceSide, kSurfaceSide);
  ASSERT_NE(shot, nullptr);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  // Rows may be padded and pixels may carry an alpha byte, so both steps are asked for instead of
  // assumed.
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  int hidden = 0;
  for (int y = 0; y < kSurfaceSide; ++y) {
    for (int x = 0; x < kSurfaceSide; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      const std::uint32_t shown = (p[0] << 16) | (p[1] << 8) | p[2];
      if (shown != pattern[y * kSurfaceSide + x]) {
        // Reports the first five wrong pixels but counts them all, so a blank surface does not
        // flood the output with 262144 failures.
        if (hidden++ < 5) ADD_FAILURE() << "pixel " << x << ", " << y << " shows " << std::hex << shown;
      }
    }
  }
  EXPECT_EQ(hidden, 0);
  g_object_unref(shot);
}

TEST_F(WxPlatformTest, TheStartButtonsCaptionWrapsWithItsTextUnchanged) {
  const char* caption = "Start Generation Of Quiltora Picture...";
  auto* button = static_cast<GtkWidget*>(controlById(kStartButton)->window->GetHandle());
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(button)), caption);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
  ASSERT_TRUE(GTK_IS_LABEL(child));
  // The text is compared whole and holds no line break, so the two or more lines found below can
  // only come from wrapping.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(child)), caption);
  // Shown on more than one line, all of it inside the button.
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(child));
  EXPECT_GE(pango_layout_get_line_count(layout), 2);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  GtkAllocation label, outer;
  // GTK gives an allocation relative to the widget's window and not to its parent widget, so the
  // label's and the button's positions can be compared directly.
  gtk_widget_get_allocation(child, &label);
  gtk_widget_get_allocation(button, &outer);
  EXPECT_LE(width, label.width);
  EXPECT_LE(label.x + label.width, outer.x + outer.width);
  EXPECT_LE(label.y + height, outer.y + outer.height);
  EXPECT_GE(label.y, outer.y);
}

TEST(WxIconTest, WindowIconIsTheInstalledDrawing) {
  // LoadFile() needs the PNG handler registered first; wxImage takes ownership of it.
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
      // Four bytes a pixel, so x = 1, y = 2 starts at (64 + 1) * 4 = 260. The first three are
      // compared as red, green and blue; the fourth is not looked at.
      differing +=
          installed.GetRed(x, y) != p[0] || installed.GetGreen(x, y) != p[1] || installed.GetBlue(x, y) != p[2];
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(WxProgramTest, WithoutADisplayTheProgramEndsWithOne) {
  // The run options can add variables but not remove them, so env drops both display variables. It
  // then turns into the program, whose exit code therefore comes back as its own.
  ProgramResult result = runProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", QUILTORA_PROGRAM});
  EXPECT_EQ(result.exitCode, 1);
}

// Kept here because runTests() is handed over as a callback without arguments, yet GoogleTest
// needs the command line.
int argcSaved = 0;
char** argvSaved = nullptr;

int runTests() {
  // Turns a wx assertion into a failure of the running test, where wx's default handling could put
  // up a dialog and wait for an answer.
  wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "wx assertion " << cond << " " << msg << " at " << file << ":" << line;
  });
  // Installed ahead of RUN_ALL_TESTS(), so the tests' pictures are allocated and released through
  // one matching pair.
  setAllocationHooks(alignedAllocate, alignedRelease);
  ::testing::InitGoogleTest(&argcSaved, argvSaved);
  return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
  argcSaved = argc;
  argvSaved = argv;
  // The tests run from inside the platform's start-up, because they need a live wx application and
  // its event loop.
  return platformRunProgram(argc, argv, runTests);
}
