// The target picture's "..." button: choose, load and show the target.
#pragma once

void chooseTargetPicture();
