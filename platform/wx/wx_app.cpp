// The wx application: the program runs inside our own event loop, which hands the
// program one waiting event at a time (see platformHandleNextMessage).
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/evtloop.h>

#include "platform/wx/wx_modal_dialog.h"
#include "platform/wx/wx_state.h"

namespace {

int (*program)() = nullptr;

// The loop's body is the program's own job loop; this class only gives it wx's loop
// machinery (activation, pending events, idle processing, exit requests).
class JobLoop : public wxGUIEventLoop {
 public:
  void ScheduleExit(int rc) override {
    m_shouldExit = true;
    platformPostQuit(rc);
  }

 protected:
  int DoRun() override {
    const int rc = program ? program() : 1;
    OnExit();
    return rc;
  }
};

JobLoop* activeLoop() { return static_cast<JobLoop*>(wxEventLoopBase::GetActive()); }

class App : public wxApp {
 public:
  bool OnInit() override {
    // Trough clicks page instead of jumping the thumb, as the scroll rules expect.
    g_object_set(gtk_settings_get_default(), "gtk-primary-button-warps-slider", FALSE, nullptr);
    SetExitOnFrameDelete(false);
    return true;
  }
  int OnRun() override {
    JobLoop loop;
    m_mainLoop = &loop;
    const int rc = loop.Run();
    m_mainLoop = nullptr;
    if (wxState().frame) {
      wxState().frame->Destroy();
      wxState().frame = nullptr;
    }
    return rc;
  }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(App);

int platformRunProgram(int argc, char** argv, int (*run)()) {
  // Without a display the toolkit cannot start: no window can be created.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) return 1;
  program = run;
  const int rc = wxEntry(argc, argv);
  return rc < 0 || rc > 255 ? 1 : rc;
}

bool platformMessageWaiting() {
  WxState& s = wxState();
  // A close request that came while a dialog was open is carried out once it has gone.
  runPendingCloseRequest();
  JobLoop* loop = activeLoop();
  if (s.quitPosted || loop == nullptr) return true;
  if (loop->Pending()) return true;
  // Pending() takes wx's own idle source away: its queued events, deferred deletes and
  // idle handlers run here instead, as part of looking at the queue.
  if (s.idleNeeded || wxTheApp->HasPendingEvents()) {
    wxTheApp->ProcessPendingEvents();
    s.idleNeeded = loop->ProcessIdle();
  }
  return s.quitPosted || loop->Pending();
}

bool platformHandleNextMessage(int& exitCode) {
  WxState& s = wxState();
  JobLoop* loop = activeLoop();
  if (loop != nullptr && loop->Pending()) {
    loop->Dispatch();
    s.idleNeeded = true;
    return true;
  }
  if (s.quitPosted || loop == nullptr) {
    s.quitPosted = false;
    exitCode = s.quitCode;
    return false;
  }
  loop->Dispatch();  // waits for the next event
  s.idleNeeded = true;
  return true;
}

void platformPostQuit(int exitCode) {
  wxState().quitPosted = true;
  wxState().quitCode = exitCode;
  wxWakeUpIdle();
}

std::uint32_t platformTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void platformSleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

int platformDisplayBitsPerPixel() {
  // X keeps 24-bit and 32-bit visuals in 32 bits per pixel and 15-bit ones in 16.
  const int depth = wxDisplayDepth();
  if (depth > 16 && depth <= 32) return 32;
  if (depth == 15 || depth == 16) return 16;
  return depth;
}
