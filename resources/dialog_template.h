// Dialog templates as data: controls, their texts and their rectangles in dialog units.
#pragma once

#include <cstdint>

enum class ControlKind { GroupBox, Label, Edit, PushButton, CheckBox, RadioButton, Picture, ScrollBar };

// Style marks of a template item.
constexpr std::uint32_t kStyleNone = 0;
constexpr std::uint32_t kAlignRight = 1u << 0;
constexpr std::uint32_t kAlignCentre = 1u << 1;
constexpr std::uint32_t kSunken = 1u << 2;      // label or picture with a sunken edge
constexpr std::uint32_t kBordered = 1u << 3;    // edit field with a border
constexpr std::uint32_t kAutoScroll = 1u << 4;  // edit field scrolls horizontally while typing
constexpr std::uint32_t kDigitsOnly = 1u << 5;  // edit field accepts digits only
constexpr std::uint32_t kGroupStart = 1u << 6;  // radio button that starts a group
constexpr std::uint32_t kDisabled = 1u << 7;    // created disabled
constexpr std::uint32_t kVertical = 1u << 8;    // vertical scroll bar (else horizontal)
constexpr std::uint32_t kMultiLine = 1u << 9;   // push button text wrapped on several lines

struct DialogItem {
  int id;  // -1 for items nothing refers to
  ControlKind kind;
  const char* text;              // the caption; for a picture the bitmap resource number in decimal
  int left, top, width, height;  // dialog units
  std::uint32_t style;
};

struct DialogTemplate {
  const char* caption;
  int width, height;  // dialog units
  const char* fontName;
  int fontPoints;
  const DialogItem* items;
  int itemCount;
};
