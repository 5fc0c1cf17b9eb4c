#include "shell/main_window.h"

#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/control_panel.h"
#include "shell/database_controls.h"
#include "shell/preview.h"

WindowStart createMainWindow() {
  PlatformHandlers handlers;
  handlers.panelEvent = panelEvent;
  handlers.closeRequested = closeMainWindow;
  platformSetHandlers(handlers);
  if (!platformCreateMainWindow("Quiltora", panelTemplate())) return WindowStart::NoWindow;
  if (!initialisePanel()) return WindowStart::DisplayRefused;
  platformShowMainWindow();
  return WindowStart::Shown;
}

void closeMainWindow() {
  // Every entry a scan took is in the database file before the program ends.
  finishDirectoryScan();
  showOwnedPicture(nullptr);
  platformDestroyPanel();
  platformPostQuit(0);
}
