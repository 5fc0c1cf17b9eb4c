// The checks that run on every change of a panel field and correct its text in place.
#pragma once

// The whole number at the start of text, as the standard conversion reads it, held at the
// ends of the int range when it is longer.
int parseWholeNumber(const char* text);

// 1008: result name := "QLTR_" + target name with its last three characters made "bmp";
// field 1033 is set to it.
void deriveResultName();
// 1010: below 0.1 becomes "0.1"; the size label is refreshed.
void checkPictureScale();
// Percentage fields: above 100 becomes "100", below 0 becomes "0".
void checkPercentField(int id);
// Counts (and the tinting percentage): above 9999 becomes "9999", below 0 becomes "0".
void checkCountField(int id);
// 1033: the result name follows the field.
void copyResultName();
