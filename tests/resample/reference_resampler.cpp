/*
 * Resamples a picture literally, one output pixel at a time, to give the bytes a faster resampler
 * is compared with. referenceResample clears the output, has place work out the scales, the steps
 * and the starting corner, and hands these to one of three filters. Each filter walks the output
 * by adding a step to a float position, so rounding builds up along rows and columns and is part
 * of the result. Sums are worked in double and cut to float only at toFloat, so moving one of
 * those calls can change bytes.
 */
#include "reference_resampler.h"

#include <cmath>
#include <cstddef>

namespace {

float toFloat(double v) { return static_cast<float>(v); }

// sx and sy are output pixels per source pixel, the steps their inverses. x0 and y0 place the
// output's top left corner in source coordinates, and are negative where a margin comes first.
struct Placement {
  float sx, sy, stepX, stepY, x0, y0;
};

Placement place(int sw, int sh, int W, int H, int aspect) {
  Placement p;
  p.sx = toFloat(double(W) / double(sw));
  p.sy = toFloat(double(H) / double(sh));
  // Rule 1 takes the smaller scale for both axes, rule 2 the larger, and other values keep both.
  // For 40 x 5 to 90 x 300, rule 1 turns 2.25 and 60 into 2.25 twice, so y0 is about -64.2: a
  // margin above.
  if (aspect == 1) {
    if (p.sx < p.sy) p.sy = p.sx;
    else p.sx = p.sy;
  } else if (aspect == 2) {
    if (p.sx <= p.sy) p.sx = p.sy;
    else p.sy = p.sx;
  }
  p.stepX = toFloat(1.0 / double(p.sx));
  p.stepY = toFloat(1.0 / double(p.sy));
  p.x0 = toFloat((double(sw) - double(p.stepX) * double(W)) / 2.0);
  p.y0 = toFloat((double(sh) - double(p.stepY) * double(H)) / 2.0);
  return p;
}

int channel(const ReferencePicture& s, int c, int r, int k) {
  return s.pixels[(std::size_t(r) * std::size_t(s.width) + std::size_t(c)) * 4 + std::size_t(k)];
}

void nearest(const ReferencePicture& s, const Placement& p, ReferencePicture& out) {
  float py = toFloat(double(p.y0) + 0.5);
  for (int j = 0; j < out.height; ++j) {
    float px = toFloat(double(p.x0) + 0.5);
    for (int i = 0; i < out.width; ++i) {
      std::uint8_t* o = &out.pixels[(std::size_t(j) * std::size_t(out.width) + std::size_t(i)) * 4];
      // Tested before the casts, which cut toward zero and would turn -0.3 into column 0.
      if (!(double(px) < 0 || double(py) < 0)) {
        const int row = int(py);
        const int col = int(px);
        if (row < s.height && col < s.width)
          for (int k = 0; k < 4; ++k) o[k] = std::uint8_t(channel(s, col, row, k));
      }
      px = toFloat(double(px) + double(p.stepX));
    }
    py = toFloat(double(py) + double(p.stepY));
  }
}

void box(const ReferencePicture& s, const Placement& p, ReferencePicture& out) {
  float y = p.y0;
  for (int j = 0; j < out.height; ++j) {
    const float yEnd = toFloat(double(y) + double(p.stepY));
    float x = p.x0;
    for (int i = 0; i < out.width; ++i) {
      const float xEnd = toFloat(double(x) + double(p.stepX));
      long long sum[3] = {0, 0, 0};
      long long count = 0;
      // Source pixels touched in part count whole: 1.5 to 3.2 takes rows 1, 2 and 3. Positions
      // before the source are skipped, while those past its far edges raise count and so darken
      // the average.
      for (long long r = (y <= 0 ? 0 : (long long)y); double(r) < double(yEnd); ++r) {
        for (long long c = (x <= 0 ? 0 : (long long)x); double(c) < double(xEnd); ++c) {
          ++count;
          if (c < s.width && r < s.height)
            for (int k = 0; k < 3; ++k) sum[k] += channel(s, int(c), int(r), k);
        }
      }
      std::uint8_t* o = &out.pixels[(std::size_t(j) * std::size_t(out.width) + std::size_t(i)) * 4];
      if (count > 0)
        for (int k = 0; k < 3; ++k) o[k] = std::uint8_t(sum[k] / count);
      x = xEnd;
    }
    y = yEnd;
  }
}

// Indexes either side of a piece's start along one axis; -1 stands for outside.
void indexes(float a, int size, int* low, int* high) {
  *low = -1;
  *high = -1;
  // With size 5, -0.5 gives -1 and 0, and 4.2 gives 4 and -1.
  if (double(a) < -1.0 || double(a) >= double(size)) return;
  if (double(a) < 0.0) {
    *high = 0;
    return;
  }
  *low = int(a);
  if (double(a) < double(size - 1)) *high = *low + 1;
}

// Strictly above, so 2.0 gives 3 and a piece starting on a whole number still has width.
double nextWholeAbove(float a) {
  const double up = std::ceil(double(a));
  return up == double(a) ? up + 1.0 : up;
}

double colour(const ReferencePicture& s, int c, int r, int k) {
  return (c < 0 || r < 0) ? 0.0 : double(channel(s, c, r, k));
}

void bilinear(const ReferencePicture& s, const Placement& p, ReferencePicture& out) {
  float y = p.y0;
  for (int j = 0; j < out.height; ++j) {
    const float yEnd = toFloat(double(y) + double(p.stepY));
    float x = p.x0;
    for (int i = 0; i < out.width; ++i) {
      const float xEnd = toFloat(double(x) + double(p.stepX));
      float sum[3] = {0, 0, 0};
      for (float ya = y; ya < yEnd;) {
        float yb = toFloat(nextWholeAbove(ya));
        if (yEnd < yb) yb = yEnd;
        for (float xa = x; xa < xEnd;) {
          float xb = toFloat(nextWholeAbove(xa));
          if (xEnd < xb) xb = xEnd;
          // The piece's share of the output pixel, its source area times both scales.
          const float w = toFloat((double(xb) - double(xa)) * (double(yb) - double(ya)) * double(p.sx) * double(p.sy));
          int left, right, top, bottom;
          indexes(xa, s.width, &left, &right);
          indexes(ya, s.height, &top, &bottom);
          // The piece's middle within its source pixel: 2.25 to 3 gives 0.625, the weight of the
          // right neighbour.
          const float fx = toFloat((double(xa) + double(xb)) / 2.0 - (nextWholeAbove(xa) - 1.0));
          const float fy = toFloat((double(ya) + double(yb)) / 2.0 - (nextWholeAbove(ya) - 1.0));
          for (int k = 0; k < 3; ++k) {
            const double t = (1.0 - double(fx)) * colour(s, left, top, k) + double(fx) * colour(s, right, top, k);
            const double b = (1.0 - double(fx)) * colour(s, left, bottom, k) + double(fx) * colour(s, right, bottom, k);
            const double value = (1.0 - double(fy)) * t + double(fy) * b;
            sum[k] = toFloat(double(sum[k]) + value * double(w));
          }
          xa = xb;
        }
        ya = yb;
      }
      std::uint8_t* o = &out.pixels[(std::size_t(j) * std::size_t(out.width) + std::size_t(i)) * 4];
      for (int k = 0; k < 3; ++k) o[k] = std::uint8_t(int(sum[k]) > 255 ? 255 : int(sum[k]));
      x = xEnd;
    }
    y = yEnd;
  }
}

}  // namespace

ReferencePicture referenceResample(const ReferencePicture& source, int width, int height, int filter, int aspect) {
  ReferencePicture out;
  out.width = width;
  out.height = height;
  // The filters skip pixels outside the source, and box and bilinear leave the fourth byte alone,
  // so both rely on these zeros.
  out.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
  const Placement p = place(source.width, source.height, width, height, aspect);
  if (filter == 0) nearest(source, p, out);
  else if (filter == 1) box(source, p, out);
  else bilinear(source, p, out);
  return out;
}
