/*
 * Reads panel fields after a change and rewrites a text whose value is out of range. The result
 * name takes two steps: it is built from the target name and put in its field, then copied from
 * the field to the panel texts, where a run picks it up.
 */
#include "shell/field_checks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/text_copy.h"
#include "imagefile/codecs.h"
#include "platform/platform.h"
#include "resources/panel_template.h"
#include "shell/desktop_state.h"
#include "shell/size_label.h"

namespace {

constexpr int kFieldBytes = 512;

void checkRange(int id, int highest, const char* highestText) {
  char text[kFieldBytes];
  platformGetText(id, text, sizeof text);
  const int value = parseWholeNumber(text);
  if (value > highest) {
    platformSetText(id, highestText);
  } else if (value < 0) {
    platformSetText(id, "0");
  }
}

}  // namespace

int parseWholeNumber(const char* text) {
  // strtol reports overflow where atoi's result would be undefined.
  const long value = std::strtol(text, nullptr, 10);
  // These two tests matter where long is wider than int; where both have the same size, strtol has
  // already stopped at the limit.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void deriveResultName() {
  char result[kFieldBytes];
  copyText(result, sizeof result, "QLTR_");
  const std::size_t prefix = std::strlen(result);
  copyText(result + prefix, sizeof result - prefix, desktop().panel.targetName);
  const std::size_t length = std::strlen(result);
  // "cat.jpg" gives "QLTR_cat.jpg", 12 characters, and the last three are overwritten from offset
  // 9. The five-character prefix keeps the offset from going below 0 even for an empty target
  // name.
  std::memcpy(result + length - 3, codecTable()[0].suffix, 3);  // the BMP row
  platformSetText(kResultName, result);
}

void checkPictureScale() {
  char text[kFieldBytes];
  platformGetText(kPictureScale, text, sizeof text);
  // Text that does not start with a number converts to 0 and so becomes "0.1" too.
  if (std::atof(text) < 0.1) platformSetText(kPictureScale, "0.1");
  updateSizeLabel();
}

void checkPercentField(int id) { checkRange(id, 100, "100"); }

void checkCountField(int id) { checkRange(id, 9999, "9999"); }

void copyResultName() {
  char text[kFieldBytes];
  platformGetText(kResultName, text, sizeof text);
  PanelTexts& panel = desktop().panel;
  copyText(panel.resultName, sizeof panel.resultName, text);
}
