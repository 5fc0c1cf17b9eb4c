// Where the output grid lies over the source: one factor per axis, by fit, fill or stretch.
#include "resample/resample_window.h"
#include "resample/resample.h"

ResampleWindow placeWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width, std::int32_t height,
                           ResampleAspect aspect) {
  ResampleWindow w;
  w.sx = static_cast<float>(static_cast<double>(width) / sourceWidth);
  w.sy = static_cast<float>(static_cast<double>(height) / sourceHeight);
  if (aspect == ResampleAspect::Fit) {
    // The smaller factor on both axes: the whole source shows, with equal margins.
    if (w.sx < w.sy) w.sy = w.sx;
    else w.sx = w.sy;
  } else if (aspect == ResampleAspect::Fill) {
    // The larger factor on both axes: the output is covered, the overflow cut off evenly.
    if (w.sx <= w.sy) w.sx = w.sy;
    else w.sy = w.sx;
  }
  w.stepX = static_cast<float>(1.0 / w.sx);
  w.stepY = static_cast<float>(1.0 / w.sy);
  w.x0 = static_cast<float>((sourceWidth - static_cast<double>(w.stepX) * width) / 2.0);
  w.y0 = static_cast<float>((sourceHeight - static_cast<double>(w.stepY) * height) / 2.0);
  return w;
}
