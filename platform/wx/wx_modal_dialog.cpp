// Modal dialogs that give way to a request to close the main window. While a modal dialog
// is open the toolkit drops every close request to other windows, so the program would go
// on after the dialog; the display's events are looked at first while one is open.
#include "platform/wx/wx_modal_dialog.h"

#include <gtk/gtk.h>

#include "platform/wx/wx_state.h"

namespace {

bool isCloseOfMainWindow(const GdkEvent* event) {
  const wxFrame* frame = wxState().frame;
  if (event->type != GDK_DELETE || frame == nullptr) return false;
  auto* widget = static_cast<GtkWidget*>(frame->GetHandle());
  return widget != nullptr && event->any.window == gtk_widget_get_window(widget);
}

void lookAtEvent(GdkEvent* event, gpointer) {
  WxState& s = wxState();
  if (s.modal.dialog != nullptr && isCloseOfMainWindow(event)) {
    s.modal.closePending = true;
    s.modal.dialog->EndModal(s.modal.answerOnClose);
    return;
  }
  gtk_main_do_event(event);
}

void passToToolkit(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

}  // namespace

int showModalGivingWayToClose(wxDialog& dialog, int answerOnClose) {
  ModalState& modal = wxState().modal;
  if (modal.closePending) return answerOnClose;
  wxDialog* const outer = modal.dialog;
  const int outerAnswer = modal.answerOnClose;
  modal.dialog = &dialog;
  modal.answerOnClose = answerOnClose;
  gdk_event_handler_set(lookAtEvent, nullptr, nullptr);
  const int answer = dialog.ShowModal();
  modal.dialog = outer;
  modal.answerOnClose = outerAnswer;
  if (outer == nullptr) gdk_event_handler_set(passToToolkit, nullptr, nullptr);
  return modal.closePending ? answerOnClose : answer;
}

bool runPendingCloseRequest() {
  WxState& s = wxState();
  if (!s.modal.closePending) return false;
  s.modal.closePending = false;
  if (s.handlers.closeRequested) s.handlers.closeRequested();
  return true;
}
