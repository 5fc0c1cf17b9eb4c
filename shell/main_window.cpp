#include "shell/main_window.h"

#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/control_panel.h"
#include "shell/preview.h"

StartResult createMainWindow() {
  PlatformHandlers handlers;
  handlers.panelEvent = panelEvent;
  handlers.closeRequested = closeMainWindow;
  platformSetHandlers(handlers);
  if (!platformCreateMainWindow("Quiltora", panelTemplate())) return StartResult::NoWindow;
  if (!initialisePanel()) return StartResult::DisplayRefused;
  platformShowMainWindow();
  return StartResult::Shown;
}

void closeMainWindow() {
  replaceCurrentPicture(nullptr);
  platformDestroyPanel();
  platformPostQuit(0);
}
