// Dialog 101, the control panel, and the ids of its controls.
#pragma once

#include "resources/dialog_template.h"

// The numbers must stay distinct, since the panel's handlers choose their action by id in switch
// statements. They do not follow the tab order, and -1 is taken by items nothing refers to.
constexpr int kVerticalBar = 1001;
constexpr int kHorizontalBar = 1002;
constexpr int kDatabaseName = 1003;
constexpr int kDatabaseChooser = 1004;
constexpr int kAddFile = 1005;
constexpr int kAddDirectory = 1006;
constexpr int kRemoveFile = 1007;
constexpr int kTargetName = 1008;
constexpr int kTargetChooser = 1009;
constexpr int kPictureScale = 1010;
constexpr int kFadeToBlack = 1011;
constexpr int kFadeToBlackPercent = 1012;
constexpr int kFadeToWhite = 1013;
constexpr int kFadeToWhitePercent = 1014;
constexpr int kTinting = 1015;
constexpr int kTintingPercent = 1016;
constexpr int kStatusLine = 1017;
constexpr int kStartButton = 1018;
constexpr int kSizeLarge = 1019;
constexpr int kSizeNormal = 1020;
// Size and type ids interleave here, so a range test from kSizeLarge to kSizeSmall would also
// catch this one; name the buttons singly, as clicked does.
constexpr int kTypeLandscape = 1021;
constexpr int kSizeSmall = 1022;
constexpr int kTypePortrait = 1023;
constexpr int kPreview = 1024;
constexpr int kHueShifting = 1025;
constexpr int kHueShiftingPercent = 1026;
constexpr int kMirror = 1027;
constexpr int kProcessFast = 1028;
constexpr int kProcessAccurate = 1029;
constexpr int kSizeLabel = 1030;
constexpr int kRepeatCount = 1031;
constexpr int kRepeatPercent = 1032;
constexpr int kResultName = 1033;

constexpr int kPanelTemplateId = 101;
constexpr int kPreviewBitmapId = 102;
// Change this together with the item table: too small a count fails to compile, too large a one
// leaves zeroed items with null text at the end.
constexpr int kPanelItemCount = 49;

const DialogTemplate& panelTemplate();
