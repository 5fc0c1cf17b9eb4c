/*
 * Gives a window's GTK widget the label role and the text as its accessible name, if the widget
 * exists.
 */
#include "platform/wx/wx_accessible_text.h"

#include <gtk/gtk.h>

void setAccessibleText(wxWindow* window, const wxString& text) {
  auto* widget = static_cast<GtkWidget*>(window->GetHandle());
  if (widget == nullptr) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible == nullptr) return;
  atk_object_set_role(accessible, ATK_ROLE_LABEL);
  atk_object_set_name(accessible, text.utf8_str());
}
