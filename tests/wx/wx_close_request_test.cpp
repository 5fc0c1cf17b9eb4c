// A request to close the main window, sent through the display as a window manager sends
// it, ends the program whatever is open: a file chooser or a message box is put away
// unanswered and the program then ends with exit code 0.
#include <gtk/gtk.h>

#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <string>

#include "resources/panel_template.h"
#include "shell/control_panel.h"
#include "wx/wx_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

// What a window manager sends when the window's close button is pressed.
void sendCloseRequest(wxWindow* window) {
  auto* widget = static_cast<GtkWidget*>(window->GetHandle());
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(widget));
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_window_get_xid(gtk_widget_get_window(widget));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
}

// The modal window on show, if any: the toolkit's own for the file chooser, which wx does
// not list among its windows.
GtkWindow* openModalWindow() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    if (gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window))) found = window;
  }
  g_list_free(windows);
  return found;
}

// Puts the modal window away as its Cancel (or Escape) would.
void cancelModalWindow(GtkWindow* window) {
  for (wxWindow* w : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(w);
    if (dialog && dialog->IsModal() && dialog->GetHandle() == GTK_WIDGET(window)) {
      dialog->EndModal(dialog->GetEscapeId() == wxID_ANY ? wxID_CANCEL : dialog->GetEscapeId());
      return;
    }
  }
  if (GTK_IS_DIALOG(window)) gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
}

// Runs `what` once a modal dialog is open: polls from a timer, which also fires inside the
// dialog's own loop.
class WhenADialogIsOpen : public wxTimer {
 public:
  explicit WhenADialogIsOpen(std::function<void()> what) : what_(std::move(what)) { Start(50); }
  bool done() const { return done_; }

 private:
  void Notify() override {
    if (done_ || !openModalWindow()) return;
    done_ = true;
    what_();
  }
  std::function<void()> what_;
  bool done_ = false;
};

// Turns of the program's loop until it takes the quit message; false after `seconds`.
bool programEnds(int& exitCode, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!platformMessageWaiting()) {
      wxMilliSleep(5);
      continue;
    }
    if (!platformHandleNextMessage(exitCode)) return true;
  }
  return false;
}

using WxCloseRequestTest = WxWindowTest;

TEST_F(WxCloseRequestTest, EndsTheProgramWhileADialogIsOpen) {
  struct Case {
    const char* what;
    std::function<void()> openDialog;  // returns when the dialog is put away
  };
  const Case cases[] = {
      {"the target chooser",
       [] {
         PanelEvent click;
         click.kind = PanelEventKind::Clicked;
         click.id = kTargetChooser;
         panelEvent(click);
       }},
      {"a question", [] { platformAskYesNo("Question", "Save it?"); }},
      {"a stop message", [] { platformStopMessage("Stop", "Something went wrong."); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!wxState().frame) {
      TearDown();
      SetUp();
    }
    WhenADialogIsOpen close([] { sendCloseRequest(wxState().frame); });
    // Should the request go unheard, the dialog is put away after a while, so the test
    // fails rather than waits.
    bool putAwayByTheTest = false;
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (GtkWindow* window = openModalWindow()) {
        putAwayByTheTest = true;
        cancelModalWindow(window);
      }
    });
    guard.Start(3000, wxTIMER_ONE_SHOT);
    c.openDialog();
    guard.Stop();
    EXPECT_TRUE(close.done());
    EXPECT_FALSE(putAwayByTheTest) << "the dialog stayed open after the close request";
    int exitCode = -1;
    EXPECT_TRUE(programEnds(exitCode, 2.0)) << "the program went on after the dialog";
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(wxState().panel, nullptr);
    wxState().frame->Destroy();
    wxState().frame = nullptr;
    settle();
  }
}

}  // namespace
