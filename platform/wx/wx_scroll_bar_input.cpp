// What the user does to the preview's scroll bars, told to the program as scroll requests.
// The requests come from the toolkit's own "change-value" signal, which names the kind of
// move: wx's scroll events guess the kind from the distance moved, and a page move cut
// short at an end looked to them like a thumb drag. Page, line and end moves are refused,
// so the bar moves by the program's steps alone; only a held thumb follows the mouse, and
// the program hears where it was let go.
#include "platform/wx/wx_scroll_bar_input.h"

#include <gtk/gtk.h>

#include "platform/wx/wx_state.h"
#include "resources/panel_template.h"

namespace {

void deliverScroll(int id, ScrollRequest request, int position = 0) {
  deliverPanelEvent(scrollEvent(id, request, position));
}

// Puts the thumb where the program says it is.
void showProgramPosition(int id) {
  if (WxControl* c = controlById(id)) {
    static_cast<wxScrollBar*>(c->window)->SetThumbPosition(c->scroll.position - c->scroll.min);
  }
}

void request(int id, ScrollRequest kind) {
  deliverScroll(id, kind);
  showProgramPosition(id);
}

gboolean onChangeValue(GtkRange*, GtkScrollType type, gdouble, gpointer data) {
  const int id = GPOINTER_TO_INT(data);
  WxControl* c = controlById(id);
  if (!c) return TRUE;
  switch (type) {
    case GTK_SCROLL_JUMP:
      // A thumb dragged, or moved to the pointer by a middle click: it follows the mouse
      // while the button is held; the program hears of it when it is let go.
      if (!c->thumb.buttonHeld) return TRUE;
      c->thumb.moved = true;
      deliverScroll(id, ScrollRequest::ThumbTrack);
      return FALSE;
    case GTK_SCROLL_STEP_BACKWARD:
    case GTK_SCROLL_STEP_UP:
    case GTK_SCROLL_STEP_LEFT:
      request(id, ScrollRequest::LineUp);
      break;
    case GTK_SCROLL_STEP_FORWARD:
    case GTK_SCROLL_STEP_DOWN:
    case GTK_SCROLL_STEP_RIGHT:
      request(id, ScrollRequest::LineDown);
      break;
    case GTK_SCROLL_PAGE_BACKWARD:
    case GTK_SCROLL_PAGE_UP:
    case GTK_SCROLL_PAGE_LEFT:
      request(id, ScrollRequest::PageUp);
      break;
    case GTK_SCROLL_PAGE_FORWARD:
    case GTK_SCROLL_PAGE_DOWN:
    case GTK_SCROLL_PAGE_RIGHT:
      request(id, ScrollRequest::PageDown);
      break;
    case GTK_SCROLL_START:
      request(id, ScrollRequest::Top);
      break;
    case GTK_SCROLL_END:
      request(id, ScrollRequest::Bottom);
      break;
    default:
      break;
  }
  return TRUE;
}

gboolean onButtonPress(GtkWidget*, GdkEventButton*, gpointer data) {
  if (WxControl* c = controlById(GPOINTER_TO_INT(data))) c->thumb = {true, false};
  return FALSE;
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton*, gpointer data) {
  const int id = GPOINTER_TO_INT(data);
  WxControl* c = controlById(id);
  if (!c || !c->thumb.buttonHeld) return FALSE;
  const bool moved = c->thumb.moved;
  c->thumb = {};
  if (moved) {
    auto* bar = static_cast<wxScrollBar*>(c->window);
    deliverScroll(id, ScrollRequest::ThumbPosition, bar->GetThumbPosition() + c->scroll.min);
  }
  deliverScroll(id, ScrollRequest::EndScroll);
  showProgramPosition(id);
  return FALSE;
}

}  // namespace

void bindScrollBarInput(wxScrollBar* bar, int id) {
  auto* widget = static_cast<GtkWidget*>(bar->GetHandle());
  g_signal_connect(widget, "change-value", G_CALLBACK(onChangeValue), GINT_TO_POINTER(id));
  g_signal_connect(widget, "button-press-event", G_CALLBACK(onButtonPress), GINT_TO_POINTER(id));
  g_signal_connect(widget, "button-release-event", G_CALLBACK(onButtonRelease), GINT_TO_POINTER(id));
  // The wheel over a bar steps that bar (the toolkit reports every turn over a bar as one
  // along a horizontal bar, positive to the right).
  bar->Bind(wxEVT_MOUSEWHEEL, [id](wxMouseEvent& event) { sendWheelAsLines(event, id); });
}

void sendWheelAsLines(const wxMouseEvent& event, int id) {
  WxControl* bar = controlById(id);
  if (!bar || !bar->window->IsEnabled() || event.GetWheelRotation() == 0) return;
  // Turned away from the user, or to the left, is up.
  bool up = event.GetWheelRotation() > 0;
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) up = !up;
  deliverScroll(id, up ? ScrollRequest::LineUp : ScrollRequest::LineDown);
}
