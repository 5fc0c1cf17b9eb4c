#include "shell/start_button.h"

#include "composer/composition_run.h"
#include "platform/platform.h"
#include "resources/panel_template.h"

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
  s.modeEnabled[FadeToBlack] = platformIsChecked(kFadeToBlack);
  s.modeEnabled[FadeToWhite] = platformIsChecked(kFadeToWhite);
  s.modeEnabled[MultiplicativeTint] = platformIsChecked(kTinting);
  s.modeEnabled[HueShift] = platformIsChecked(kHueShifting);
  s.mirror = platformIsChecked(kMirror);
  s.sizeIndex = platformIsChecked(kSizeLarge) ? 2 : platformIsChecked(kSizeNormal) ? 1 : 0;
  s.orientation = platformIsChecked(kTypeLandscape) ? 1 : 0;
  s.comparator = platformIsChecked(kProcessFast) ? compareFast : compareAccurate;
  return s;
}

void startGeneration() { startComposition(readCompositionSettings()); }
