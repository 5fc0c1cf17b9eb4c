// The size label beside Picture Scale: the mosaic size a run started now would produce.
#pragma once

#include <string>

// The label's text for a picture of width x height, the Picture Scale text and the size and
// type marks (size index 2 Large, 1 Normal, 0 Small). Empty when both sides come to 0.
std::string sizeLabelText(int width, int height, const char* scaleText, int sizeIndex, bool landscape);

// Recomputes the label (id 1030) from the current picture and the panel's controls.
void updateSizeLabel();
