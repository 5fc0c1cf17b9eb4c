/*
 * Gathers the panel's settings into one record, starts the run with it, and carries the run on one
 * step at a time from the job loop. The run is lent the database, the generator and the pool from
 * the desktop record. When a step reports the end, the result name is taken back, the mosaic is
 * let go and the target picture is read from its path again for the preview.
 */
#include "shell/start_button.h"

#include "common/text_copy.h"
#include "composer/composition_run.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"
#include "shell/preview.h"
#include "shell/size_label.h"

namespace {

constexpr int kSettingTextBytes = 64;

float percentOf(int id) {
  char text[kSettingTextBytes];
  platformGetText(id, text, sizeof text);
  return parsePercent(text);
}

}  // namespace

CompositionSettings readCompositionSettings() {
  CompositionSettings s;
  char text[kSettingTextBytes];
  platformGetText(kPictureScale, text, sizeof text);
  s.pictureScale = parseScale(text);
  s.fadeToBlackLimit = percentOf(kFadeToBlackPercent);
  s.fadeToWhiteLimit = percentOf(kFadeToWhitePercent);
  s.tintLimit = percentOf(kTintingPercent);
  s.hueShiftLimit = percentOf(kHueShiftingPercent);
  platformGetText(kRepeatCount, text, sizeof text);
  s.repeatCount = parseCount(text);
  s.repeatFraction = percentOf(kRepeatPercent);
  // The limits above are read even for modes left unticked here.
  s.modeEnabled[AdjustmentMode::FadeToBlack] = platformIsChecked(kFadeToBlack);
  s.modeEnabled[AdjustmentMode::FadeToWhite] = platformIsChecked(kFadeToWhite);
  s.modeEnabled[AdjustmentMode::MultiplicativeTint] = platformIsChecked(kTinting);
  s.modeEnabled[AdjustmentMode::HueShift] = platformIsChecked(kHueShifting);
  s.mirror = platformIsChecked(kMirror);
  // The same choice as in updateSizeLabel; the two must agree, or the label would announce a size
  // the run does not use.
  s.sizeIndex = platformIsChecked(kSizeLarge) ? 2 : platformIsChecked(kSizeNormal) ? 1 : 0;
  s.orientation = platformIsChecked(kTypeLandscape) ? 1 : 0;
  s.comparator = platformIsChecked(kProcessFast) ? compareFast : compareAccurate;
  return s;
}

void startGeneration() {
  DesktopState& state = desktop();
  RunInputs inputs;
  // Null while no database has been opened; start is called all the same.
  inputs.database = state.database.get();
  inputs.targetPath = state.panel.targetPath;
  inputs.targetName = state.panel.targetName;
  inputs.resultName = state.panel.resultName;
  inputs.settings = readCompositionSettings();
  inputs.generator = &state.generator;
  inputs.pool = &state.pool;
  state.run.start(inputs);
}

void generationStep() {
  DesktopState& state = desktop();
  if (!state.run.step().ended) return;
  // The answer to the question at the end may have named the result anew; the next run
  // saves under that name too.
  copyText(state.panel.resultName, sizeof state.panel.resultName, state.run.resultName());
  // The mosaic goes before the target is read again, so both are never held at once.
  borrowPicture(nullptr);
  // Comes after borrowPicture(nullptr), since currentPicture could otherwise still point at the
  // mosaic being freed.
  state.run.releasePictures();
  OwnedPicture target(loadPicture(state.panel.targetPath));
  // Noted before the move, which leaves target empty.
  const bool shown = target != nullptr;
  showOwnedPicture(std::move(target));
  // The target is drawn over what is there, so one smaller than the preview would leave old pixels
  // around it. If it could not be loaded, the preview stays black.
  clearPreview();
  if (shown) showCurrentPictureFromTop();
  // Reads the current picture, so it follows showOwnedPicture; after a failed load it empties the
  // label.
  updateSizeLabel();
}
