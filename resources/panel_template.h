// Dialog 101, the control panel, and the ids of its controls.
#pragma once

#include "resources/dialog_template.h"

enum PanelControl : int {
  kVerticalBar = 1001,
  kHorizontalBar = 1002,
  kDatabaseName = 1003,
  kDatabaseChooser = 1004,
  kAddFile = 1005,
  kAddDirectory = 1006,
  kRemoveFile = 1007,
  kTargetName = 1008,
  kTargetChooser = 1009,
  kPictureScale = 1010,
  kFadeToBlack = 1011,
  kFadeToBlackPercent = 1012,
  kFadeToWhite = 1013,
  kFadeToWhitePercent = 1014,
  kTinting = 1015,
  kTintingPercent = 1016,
  kStatusLine = 1017,
  kStartButton = 1018,
  kSizeLarge = 1019,
  kSizeNormal = 1020,
  kTypeLandscape = 1021,
  kSizeSmall = 1022,
  kTypePortrait = 1023,
  kPreview = 1024,
  kHueShifting = 1025,
  kHueShiftingPercent = 1026,
  kMirror = 1027,
  kProcessFast = 1028,
  kProcessAccurate = 1029,
  kSizeLabel = 1030,
  kRepeatCount = 1031,
  kRepeatPercent = 1032,
  kResultName = 1033,
};

constexpr int kPanelTemplateId = 101;
constexpr int kPreviewBitmapId = 102;
constexpr int kPanelItemCount = 49;

const DialogTemplate& panelTemplate();
