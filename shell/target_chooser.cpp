/*
 * Asks for a target picture, remembers its path and name in the panel's shared texts, and tries to
 * load it. A cancelled chooser changes nothing. If loading fails, the preview is left alone,
 * though the new name stays in the panel.
 */
#include "shell/target_chooser.h"

#include "common/text_copy.h"
#include "database/picture_extensions.h"
#include "imagefile/owned_picture.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"
#include "shell/preview.h"
#include "shell/size_label.h"
#include "shell/status_line.h"

void chooseTargetPicture() {
  PanelTexts& texts = desktop().panel;
  FileChooserRequest request;
  request.filter = pictureChooserFilter(PictureChooser::Target);
  request.title = "Graphic File...";
  request.initialName = texts.targetPath;
  FileChoice choice;
  if (!platformChooseFile(request, choice)) return;
  copyText(texts.targetPath, sizeof texts.targetPath, choice.fullPath);
  copyText(texts.targetName, sizeof texts.targetName, choice.fileName);

  platformSetText(kTargetName, texts.targetName);
  showStatusFormatted("Loading: %s", texts.targetName);
  if (OwnedPicture picture{loadPicture(texts.targetPath)}) {
    clearPreview();
    showPicture(picture->pixels, picture->width, picture->height, 0, 0);
    setPictureScrollBars(picture->width, picture->height);
    PreviewState& preview = desktop().preview;
    preview.scrollX = 0;
    preview.scrollY = 0;
    preview.previewMode = PreviewMode::Picture;
    // Ownership moves last, because the calls above still read the picture through this pointer.
    showOwnedPicture(std::move(picture));
  }
  setStatus("");
  updateSizeLabel();
}
