// Dialog 101: the control panel's 49 items in tab order, rectangles in dialog units.
#include "resources/panel_template.h"

namespace {

using K = ControlKind;
// Combines to 8 + 16 + 32 + 2 = 58. The digits-only mark leaves no room for a sign or a decimal
// point, so this suits whole numbers such as the percentages and the repeat count.
constexpr std::uint32_t kNumberField = kBordered | kAutoScroll | kDigitsOnly | kAlignCentre;
// The same border and scrolling without the digit limit. The picture scale needs this one although
// it holds a number, because its starting text "3.00" contains a point.
constexpr std::uint32_t kTextField = kBordered | kAutoScroll;

// The order of entries carries meaning: it is the tab order, and a radio button without
// kGroupStart belongs to the group begun before it, so Large, Normal and Small must stay together,
// as must each later pair. The three directory and file buttons start disabled because the
// database name is empty; databaseNameEdited enables them once it is not. The preview's text "102"
// must match kPreviewBitmapId. Rectangles leave narrow gaps: the preview ends at 175 + 345 = 520,
// just before the vertical bar at 521, and at 5 + 319 = 324, just above the horizontal bar at 325.
const DialogItem kItems[kPanelItemCount] = {
    {-1, K::GroupBox, "Database Controls", 5, 5, 165, 55, kStyleNone},
    {-1, K::Label, "Name:", 10, 20, 20, 15, kAlignRight},
    {kDatabaseName, K::Edit, "", 35, 20, 110, 15, kTextField},
    {kDatabaseChooser, K::PushButton, "...", 150, 20, 15, 15, kStyleNone},
    {kAddDirectory, K::PushButton, "+ Directory", 15, 40, 45, 15, kDisabled},
    {kAddFile, K::PushButton, "+ File", 65, 40, 45, 15, kDisabled},
    {kRemoveFile, K::PushButton, "- File", 115, 40, 45, 15, kDisabled},
    {-1, K::GroupBox, "Target Picture Controls", 5, 65, 165, 80, kStyleNone},
    {-1, K::Label, "Name:", 10, 80, 20, 15, kAlignRight},
    {kTargetName, K::Edit, "", 35, 80, 110, 15, kTextField},
    {kTargetChooser, K::PushButton, "...", 150, 80, 15, 15, kStyleNone},
    {-1, K::Label, "Picture Scale:", 20, 100, 45, 15, kAlignRight},
    {kPictureScale, K::Edit, "", 70, 100, 25, 15, kTextField},
    {-1, K::GroupBox, "Composition Controls", 5, 150, 165, 160, kStyleNone},
    {-1, K::Label, "Max. Change", 105, 160, 45, 15, kAlignCentre},
    {kFadeToBlack, K::CheckBox, "Fade to Black", 20, 175, 80, 15, kStyleNone},
    {kFadeToBlackPercent, K::Edit, "", 115, 175, 20, 15, kNumberField},
    {-1, K::Label, "%", 135, 175, 10, 15, kAlignCentre},
    {kFadeToWhite, K::CheckBox, "Fade to White", 20, 190, 80, 15, kStyleNone},
    {kFadeToWhitePercent, K::Edit, "", 115, 190, 20, 15, kNumberField},
    {-1, K::Label, "%", 135, 190, 10, 15, kStyleNone},
    {kTinting, K::CheckBox, "Multiplicative Tinting", 20, 206, 80, 15, kStyleNone},
    {kTintingPercent, K::Edit, "", 115, 206, 20, 15, kNumberField},
    {-1, K::Label, "%", 135, 206, 10, 15, kStyleNone},
    {kHueShifting, K::CheckBox, "Hue Shifting", 20, 220, 80, 15, kStyleNone},
    {kHueShiftingPercent, K::Edit, "", 115, 220, 20, 15, kNumberField},
    {-1, K::Label, "%", 135, 220, 10, 15, kStyleNone},
    {kMirror, K::CheckBox, "Mirror Images along Vertical Axes", 20, 235, 125, 15, kStyleNone},
    {-1, K::Label, "MiniPic Size:", 10, 250, 40, 15, kAlignRight},
    {kSizeLarge, K::RadioButton, "Large", 60, 250, 35, 15, kGroupStart},
    {kSizeNormal, K::RadioButton, "Normal", 95, 250, 35, 15, kStyleNone},
    {kSizeSmall, K::RadioButton, "Small", 135, 250, 30, 15, kStyleNone},
    {-1, K::Label, "MiniPic Type:", 15, 266, 45, 15, kAlignRight},
    {kTypeLandscape, K::RadioButton, "Landscape", 71, 266, 50, 15, kGroupStart},
    {kTypePortrait, K::RadioButton, "Portrait", 121, 266, 40, 15, kStyleNone},
    {-1, K::GroupBox, "Creation Process", 5, 320, 70, 35, kStyleNone},
    {kProcessFast, K::RadioButton, "  Fast", 20, 330, 35, 10, kGroupStart},
    {kProcessAccurate, K::RadioButton, "  Accurate", 15, 340, 49, 10, kStyleNone},
    {kStartButton, K::PushButton, "Start Generation Of Quiltora Picture...", 85, 325, 85, 30, kMultiLine},
    {kStatusLine, K::Label, "", 175, 340, 355, 15, kStyleNone},
    {kPreview, K::Picture, "102", 175, 5, 345, 319, kSunken},
    {kVerticalBar, K::ScrollBar, "", 521, 5, 10, 320, kVertical},
    {kHorizontalBar, K::ScrollBar, "", 175, 325, 345, 10, kStyleNone},
    {kSizeLabel, K::Label, "", 100, 100, 55, 15, kAlignCentre | kSunken},
    {-1, K::Label, "Repeat Count:", 10, 290, 50, 15, kStyleNone},
    {kRepeatCount, K::Edit, "", 60, 290, 25, 15, kNumberField},
    {-1, K::Label, "Repeat %age:", 95, 290, 45, 15, kStyleNone},
    {kRepeatPercent, K::Edit, "", 145, 290, 20, 15, kNumberField},
    {kResultName, K::Edit, "", 10, 125, 155, 15, kTextField},
};

// The size must contain the outermost items: the vertical bar ends at 521 + 10 = 531 of 535 units
// across, and the start button at 325 + 30 = 355 of 358 down. The template only points at the
// items, so the count has to travel with it.
const DialogTemplate kPanel = {"Quiltora", 535, 358, "MS Sans Serif", 8, kItems, kPanelItemCount};

}  // namespace

// Hands out the one static template by reference, so callers own nothing and its pointers stay
// good for the whole run.
const DialogTemplate& panelTemplate() { return kPanel; }
