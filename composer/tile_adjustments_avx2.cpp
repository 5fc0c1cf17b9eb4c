// The AVX2 adjustments: the fades and the tint eight pixels at a time in integer lanes, the
// hue shift four pixels at a time in double lanes. Each computes the scalar code's formula
// with the same operations in the same order (the hue shift's double additions, truncations
// and the multiplication by 256 are exact or correctly rounded alike in both), so the bytes
// are the same. Compiled for AVX2 function by function and called only when the processor
// reports AVX2.
#include "composer/tile_adjustments.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define QUILTORA_AVX2 __attribute__((target("avx2")))

// The hue shift reads four HueInfo records as one 32-byte vector.
static_assert(sizeof(HueInfo) == 8 && offsetof(HueInfo, hue) == 0 && offsetof(HueInfo, min) == 4 &&
                  offsetof(HueInfo, max) == 5,
              "HueInfo layout the vector hue shift reads");

namespace {

// [SECTION] loading and storing whole or partial groups of eight pixels

QUILTORA_AVX2 __m256i validLanes(std::size_t left) {
  const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(left < 8 ? left : 8)), index);
}

QUILTORA_AVX2 __m256i loadEight(const std::uint8_t* p, std::size_t left, __m256i valid) {
  if (left >= 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), valid);
}

QUILTORA_AVX2 void storeEight(std::uint8_t* p, std::size_t left, __m256i valid, __m256i v) {
  if (left >= 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  else _mm256_maskstore_epi32(reinterpret_cast<int*>(p), valid, v);
}

// The adjusted red, green and blue with the original fourth byte.
QUILTORA_AVX2 __m256i keepFourthByte(__m256i adjusted, __m256i original) {
  return _mm256_blendv_epi8(adjusted, original, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// [SECTION] fades and tint

// (m x v) >> 8 for every byte, m from 0 to 256: the product fits in 16 bits.
QUILTORA_AVX2 __m256i scaleBytes(__m256i v, __m256i m) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), m), 8);
  const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), m), 8);
  return _mm256_packus_epi16(lo, hi);
}

// Two pixels' channels times their multipliers, shifted, at most 255; 32-bit lanes, and the
// unsigned products wrap as the scalar code's do.
QUILTORA_AVX2 __m256i tintTwo(__m128i eightBytes, __m256i m) {
  const __m256i v = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(eightBytes), m);
  return _mm256_min_epu32(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(255));
}

QUILTORA_AVX2 __m256i tintEight(__m256i v, __m256i m) {
  const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  const __m256i a = tintTwo(lo, m), b = tintTwo(_mm_srli_si128(lo, 8), m);
  const __m256i c = tintTwo(hi, m), d = tintTwo(_mm_srli_si128(hi, 8), m);
  // The packs work within 128-bit halves: dwords come out as pixels 0 2 4 6 1 3 5 7.
  const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The fades with m from 0 to 256 and the tint; false for anything else (a fade multiplier
// outside that range, the hue shift), which the caller leaves to the scalar code.
QUILTORA_AVX2 bool applyIntegerModeAvx2(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                                        std::size_t count) {
  const int fade = params.multiplier[0];
  if (mode == AdjustmentMode::HueShift || (mode != AdjustmentMode::MultiplicativeTint && (fade < 0 || fade > 256)))
    return false;
  const __m256i fadeLanes = _mm256_set1_epi16(static_cast<short>(fade));
  const __m256i allOnes = _mm256_set1_epi32(-1);
  // Pixels are blue, green, red; the multipliers red, green, blue.
  const __m256i tint = _mm256_setr_epi32(params.multiplier[2], params.multiplier[1], params.multiplier[0], 0,
                                         params.multiplier[2], params.multiplier[1], params.multiplier[0], 0);
  for (std::size_t i = 0; i < count; i += 8) {
    const std::size_t left = count - i;
    const __m256i valid = validLanes(left);
    std::uint8_t* p = pixels + i * 4;
    const __m256i v = loadEight(p, left, valid);
    __m256i adjusted;
    if (mode == AdjustmentMode::FadeToBlack) adjusted = scaleBytes(v, fadeLanes);
    else if (mode == AdjustmentMode::FadeToWhite)  // 255 - (((255 - v) x m) >> 8), 255 - x being x XOR 255
      adjusted = _mm256_xor_si256(scaleBytes(_mm256_xor_si256(v, allOnes), fadeLanes), allOnes);
    else adjusted = tintEight(v, tint);
    storeEight(p, left, valid, keepFourthByte(adjusted, v));
  }
  return true;
}

// [SECTION] hue shift

// Four pixels' toHueInfo: hue as floats, min and max in 32-bit lanes.
struct FourHues {
  __m128 hue;
  __m128i min, max;
};

// Four HueInfo records: the hues to the low half, min and max to the high half.
QUILTORA_AVX2 FourHues loadHues(const HueInfo* own) {
  const __m256i records = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(own)),
                                                      _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  const __m128i range = _mm256_extracti128_si256(records, 1);
  const __m128i byte = _mm_set1_epi32(0xFF);
  return FourHues{_mm_castsi128_ps(_mm256_castsi256_si128(records)), _mm_and_si128(range, byte),
                  _mm_and_si128(_mm_srli_epi32(range, 8), byte)};
}

QUILTORA_AVX2 __m256d greater(__m256d x, __m256d y) { return _mm256_cmp_pd(x, y, _CMP_GT_OQ); }

// toHueInfo of four pixels' red, green and blue (meaningless for grey pixels). The table's
// case picks the numerator, the denominator and the base; base - q is computed as base + -q,
// which is the same double.
QUILTORA_AVX2 FourHues pixelHues(__m128i pixel) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i bi = _mm_and_si128(pixel, byte), gi = _mm_and_si128(_mm_srli_epi32(pixel, 8), byte);
  const __m128i ri = _mm_and_si128(_mm_srli_epi32(pixel, 16), byte);
  const __m256d r = _mm256_cvtepi32_pd(ri), g = _mm256_cvtepi32_pd(gi), b = _mm256_cvtepi32_pd(bi);
  const __m256d redMax = _mm256_and_pd(_mm256_cmp_pd(r, g, _CMP_GE_OQ), greater(r, b));
  const __m256d greenMax = _mm256_andnot_pd(redMax, _mm256_and_pd(greater(g, r), greater(g, b)));
  const __m256d blueMax = _mm256_andnot_pd(_mm256_or_pd(redMax, greenMax), _mm256_castsi256_pd(_mm256_set1_epi32(-1)));
  const __m256d plus = _mm256_setzero_pd(), minus = _mm256_set1_pd(-0.0);
  struct Case {
    __m256d where, numerator, denominator, base, sign;
  } const cases[] = {
      {_mm256_and_pd(redMax, _mm256_cmp_pd(g, b, _CMP_GE_OQ)), _mm256_sub_pd(g, b), _mm256_sub_pd(r, b),
       _mm256_setzero_pd(), plus},
      {_mm256_andnot_pd(_mm256_cmp_pd(g, b, _CMP_GE_OQ), redMax), _mm256_sub_pd(b, g), _mm256_sub_pd(r, g),
       _mm256_set1_pd(6.0), minus},
      {_mm256_and_pd(greenMax, greater(r, b)), _mm256_sub_pd(r, b), _mm256_sub_pd(g, b), _mm256_set1_pd(2.0), minus},
      {_mm256_andnot_pd(greater(r, b), greenMax), _mm256_sub_pd(b, r), _mm256_sub_pd(g, r), _mm256_set1_pd(2.0), plus},
      {_mm256_and_pd(blueMax, greater(r, g)), _mm256_sub_pd(r, g), _mm256_sub_pd(b, g), _mm256_set1_pd(4.0), plus},
      {_mm256_andnot_pd(greater(r, g), blueMax), _mm256_sub_pd(g, r), _mm256_sub_pd(b, r), _mm256_set1_pd(4.0), minus},
  };
  // Grey lanes match no case and divide 1 by 1.
  __m256d numerator = _mm256_set1_pd(1.0), denominator = numerator, base = plus, sign = plus;
  for (const Case& c : cases) {
    numerator = _mm256_blendv_pd(numerator, c.numerator, c.where);
    denominator = _mm256_blendv_pd(denominator, c.denominator, c.where);
    base = _mm256_blendv_pd(base, c.base, c.where);
    sign = _mm256_blendv_pd(sign, c.sign, c.where);
  }
  const __m256d q = _mm256_xor_pd(_mm256_div_pd(numerator, denominator), sign);
  return FourHues{_mm256_cvtpd_ps(_mm256_add_pd(base, q)), _mm_min_epi32(_mm_min_epi32(ri, gi), bi),
                  _mm_max_epi32(_mm_max_epi32(ri, gi), bi)};
}

// shiftKnownPixelHue for four pixels.
QUILTORA_AVX2 __m128i shiftFour(__m128i pixel, const FourHues& own, __m256d d, __m128i cellMin, __m128i cellMax) {
  // h = hue + d, brought into 0 up to 6.
  const __m256d six = _mm256_set1_pd(6.0);
  __m256d h = _mm256_add_pd(_mm256_cvtps_pd(own.hue), d);
  const __m256d atOrAboveSix = _mm256_cmp_pd(h, six, _CMP_GE_OQ);
  const __m256d belowZero = _mm256_cmp_pd(h, _mm256_setzero_pd(), _CMP_LT_OQ);
  h = _mm256_blendv_pd(_mm256_blendv_pd(h, _mm256_add_pd(h, six), belowZero), _mm256_sub_pd(h, six), atOrAboveSix);
  // s = h truncated; an h that rounded up to 6 is hue 0.
  __m128i s = _mm256_cvttpd_epi32(h);
  const __m128i overFive = _mm_cmpgt_epi32(s, _mm_set1_epi32(5));
  s = _mm_andnot_si128(overFive, s);
  h = _mm256_andnot_pd(_mm256_castsi256_pd(_mm256_cvtepi32_epi64(overFive)), h);
  const __m128i f = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(h, _mm256_cvtepi32_pd(s)), _mm256_set1_pd(256.0)));

  const __m128i newMin = _mm_srai_epi32(_mm_add_epi32(cellMin, own.min), 1);
  const __m128i newMax = _mm_srai_epi32(_mm_add_epi32(cellMax, own.max), 1);
  const __m128i v = _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(newMax, newMin), f), 8);
  const __m128i up = _mm_add_epi32(newMin, v), down = _mm_sub_epi32(newMax, v);

  // The rebuild table, sector 5 first and every other sector blended over it.
  __m128i r = newMax, g = newMin, b = down;
  struct Sector {
    int s;
    __m128i r, g, b;
  } const sectors[] = {{0, newMax, up, newMin},
                       {1, down, newMax, newMin},
                       {2, newMin, newMax, up},
                       {3, newMin, down, newMax},
                       {4, up, newMin, newMax}};
  for (const Sector& sector : sectors) {
    const __m128i here = _mm_cmpeq_epi32(s, _mm_set1_epi32(sector.s));
    r = _mm_blendv_epi8(r, sector.r, here);
    g = _mm_blendv_epi8(g, sector.g, here);
    b = _mm_blendv_epi8(b, sector.b, here);
  }
  __m128i shifted = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_slli_epi32(r, 16));
  shifted = _mm_blendv_epi8(shifted, pixel, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  // Grey pixels (blue = green = red) stay as they are.
  const __m128i grey = _mm_cmpeq_epi32(
      _mm_and_si128(_mm_xor_si128(pixel, _mm_srli_epi32(pixel, 8)), _mm_set1_epi32(0xFFFF)), _mm_setzero_si128());
  return _mm_blendv_epi8(shifted, pixel, grey);
}

QUILTORA_AVX2 __m128i loadFour(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

QUILTORA_AVX2 void storeFour(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

QUILTORA_AVX2 void shiftKnownPixelHuesAvx2(std::uint8_t* pixels, const HueInfo* own, std::size_t count,
                                           const HueInfo& cellInfo, float d) {
  const __m256d turn = _mm256_set1_pd(static_cast<double>(d));
  const __m128i cellMin = _mm_set1_epi32(cellInfo.min), cellMax = _mm_set1_epi32(cellInfo.max);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint8_t* p = pixels + i * 4;
    storeFour(p, shiftFour(loadFour(p), loadHues(own + i), turn, cellMin, cellMax));
  }
  for (; i < count; ++i) shiftKnownPixelHue(pixels + i * 4, own[i], cellInfo, d);
}

QUILTORA_AVX2 void applyAdjustmentAvx2(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                                       std::size_t count) {
  if (applyIntegerModeAvx2(mode, params, pixels, count)) return;
  if (mode != AdjustmentMode::HueShift) {
    applyAdjustmentScalar(mode, params, pixels, count);
    return;
  }
  const __m256d turn = _mm256_set1_pd(static_cast<double>(params.hueChange));
  const __m128i cellMin = _mm_set1_epi32(params.cellInfo.min);
  const __m128i cellMax = _mm_set1_epi32(params.cellInfo.max);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint8_t* p = pixels + i * 4;
    const __m128i pixel = loadFour(p);
    storeFour(p, shiftFour(pixel, pixelHues(pixel), turn, cellMin, cellMax));
  }
  for (; i < count; ++i) shiftPixelHue(pixels + i * 4, params.cellInfo, params.hueChange);
}

}  // namespace

const AdjustmentKernels* vectorAdjustmentKernels() {
  static const AdjustmentKernels avx2{applyAdjustmentAvx2, shiftKnownPixelHuesAvx2, pixelHueInfosScalar};
  return __builtin_cpu_supports("avx2") ? &avx2 : nullptr;
}

#else

const AdjustmentKernels* vectorAdjustmentKernels() { return nullptr; }

#endif
