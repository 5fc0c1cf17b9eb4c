// The AVX-512 adjustments: every mode sixteen pixels at a time, the pixels split into red,
// green and blue lanes and put back with their fourth byte, the hue shift's doubles eight
// lanes at a time. The same bytes as the plain loops (see tile_adjustments_avx512.h).
// Compiled for AVX-512 function by function and called only when the processor reports it.
#include "composer/tile_adjustments.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstddef>

#include "composer/tile_adjustments_avx512.h"

namespace {

using avx512::OwnHues;
using avx512::Pixels;

// [SECTION] groups of sixteen pixels

QUILTORA_AVX512_INLINE __mmask16 validLanes(std::size_t left) {
  return static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1);
}

QUILTORA_AVX512_INLINE __m512i loadSixteen(const std::uint8_t* p, __mmask16 valid) {
  return _mm512_maskz_loadu_epi32(valid, p);
}

QUILTORA_AVX512_INLINE void storeSixteen(std::uint8_t* p, __mmask16 valid, __m512i v) {
  _mm512_mask_storeu_epi32(p, valid, v);
}

QUILTORA_AVX512_INLINE Pixels unpack(__m512i v) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  return Pixels{_mm512_and_si512(_mm512_srli_epi32(v, 16), byte), _mm512_and_si512(_mm512_srli_epi32(v, 8), byte),
                _mm512_and_si512(v, byte)};
}

// The channels back into pixels, each with the fourth byte of original.
QUILTORA_AVX512_INLINE __m512i pack(const Pixels& p, __m512i original) {
  const __m512i rgb =
      _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(p.red, 16), _mm512_slli_epi32(p.green, 8)), p.blue);
  return _mm512_or_si512(rgb, _mm512_and_si512(original, _mm512_set1_epi32(static_cast<int>(0xFF000000u))));
}

// [SECTION] each pixel's own hue

// toHueInfo of eight pixels' red, green and blue (meaningless for grey pixels): the table's
// case picks the numerator, the denominator and the base; base - q is computed as base + -q,
// which is the same double.
QUILTORA_AVX512_INLINE __m256 eightHues(__m256i ri, __m256i gi, __m256i bi) {
  const __m512d r = _mm512_cvtepi32_pd(ri), g = _mm512_cvtepi32_pd(gi), b = _mm512_cvtepi32_pd(bi);
  const __mmask8 redMax =
      static_cast<__mmask8>(_mm512_cmp_pd_mask(r, g, _CMP_GE_OQ) & _mm512_cmp_pd_mask(r, b, _CMP_GT_OQ));
  const __mmask8 greenMax =
      static_cast<__mmask8>(~redMax & _mm512_cmp_pd_mask(g, r, _CMP_GT_OQ) & _mm512_cmp_pd_mask(g, b, _CMP_GT_OQ));
  const __mmask8 blueMax = static_cast<__mmask8>(~(redMax | greenMax));
  const __mmask8 gAtLeastB = _mm512_cmp_pd_mask(g, b, _CMP_GE_OQ);
  const __mmask8 rAboveB = _mm512_cmp_pd_mask(r, b, _CMP_GT_OQ);
  const __mmask8 rAboveG = _mm512_cmp_pd_mask(r, g, _CMP_GT_OQ);
  struct Case {
    __mmask8 where;
    __m512d numerator, denominator;
    double base;
    bool minus;
  } const cases[] = {
      {static_cast<__mmask8>(redMax & gAtLeastB), _mm512_sub_pd(g, b), _mm512_sub_pd(r, b), 0.0, false},
      {static_cast<__mmask8>(redMax & ~gAtLeastB), _mm512_sub_pd(b, g), _mm512_sub_pd(r, g), 6.0, true},
      {static_cast<__mmask8>(greenMax & rAboveB), _mm512_sub_pd(r, b), _mm512_sub_pd(g, b), 2.0, true},
      {static_cast<__mmask8>(greenMax & ~rAboveB), _mm512_sub_pd(b, r), _mm512_sub_pd(g, r), 2.0, false},
      {static_cast<__mmask8>(blueMax & rAboveG), _mm512_sub_pd(r, g), _mm512_sub_pd(b, g), 4.0, false},
      {static_cast<__mmask8>(blueMax & ~rAboveG), _mm512_sub_pd(g, r), _mm512_sub_pd(b, r), 4.0, true},
  };
  // A grey lane's hue is meaningless (0 / 0 in the last case) and never used.
  __m512d numerator = _mm512_set1_pd(1.0), denominator = numerator, base = _mm512_setzero_pd();
  __mmask8 minus = 0;
  for (const Case& c : cases) {
    numerator = _mm512_mask_mov_pd(numerator, c.where, c.numerator);
    denominator = _mm512_mask_mov_pd(denominator, c.where, c.denominator);
    base = _mm512_mask_mov_pd(base, c.where, _mm512_set1_pd(c.base));
    if (c.minus) minus = static_cast<__mmask8>(minus | c.where);
  }
  __m512d q = _mm512_div_pd(numerator, denominator);
  q = _mm512_mask_xor_pd(q, minus, q, _mm512_set1_pd(-0.0));
  return _mm512_cvtpd_ps(_mm512_add_pd(base, q));
}

QUILTORA_AVX512_INLINE OwnHues ownHues(const Pixels& p) {
  const __m256 low =
      eightHues(_mm512_castsi512_si256(p.red), _mm512_castsi512_si256(p.green), _mm512_castsi512_si256(p.blue));
  const __m256 high = eightHues(_mm512_extracti64x4_epi64(p.red, 1), _mm512_extracti64x4_epi64(p.green, 1),
                                _mm512_extracti64x4_epi64(p.blue, 1));
  OwnHues own;
  own.hueLow = _mm512_cvtps_pd(low);
  own.hueHigh = _mm512_cvtps_pd(high);
  own.min = _mm512_min_epi32(_mm512_min_epi32(p.red, p.green), p.blue);
  own.max = _mm512_max_epi32(_mm512_max_epi32(p.red, p.green), p.blue);
  own.grey = static_cast<__mmask16>(_mm512_cmpeq_epi32_mask(p.red, p.green) & _mm512_cmpeq_epi32_mask(p.green, p.blue));
  return own;
}

// Sixteen HueInfo records (hue, then min and max bytes, 8 bytes each) in lanes.
QUILTORA_AVX512_INLINE OwnHues knownHues(const HueInfo* own, const Pixels& p) {
  const __m512i low = _mm512_loadu_si512(own), high = _mm512_loadu_si512(own + 8);
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odds = _mm512_add_epi32(evens, _mm512_set1_epi32(1));
  const __m512i range = _mm512_permutex2var_epi32(low, odds, high);
  const __m512i byte = _mm512_set1_epi32(0xFF);
  OwnHues hues;
  const __m512 hue = _mm512_castsi512_ps(_mm512_permutex2var_epi32(low, evens, high));
  hues.hueLow = _mm512_cvtps_pd(_mm512_castps512_ps256(hue));
  hues.hueHigh = _mm512_cvtps_pd(_mm512_extractf32x8_ps(hue, 1));
  hues.min = _mm512_and_si512(range, byte);
  hues.max = _mm512_and_si512(_mm512_srli_epi32(range, 8), byte);
  hues.grey =
      static_cast<__mmask16>(_mm512_cmpeq_epi32_mask(p.red, p.green) & _mm512_cmpeq_epi32_mask(p.green, p.blue));
  return hues;
}

// [SECTION] the kernels

QUILTORA_AVX512 void applyAdjustmentAvx512(AdjustmentMode mode, const AdjustmentParams& params, std::uint8_t* pixels,
                                           std::size_t count) {
  const int fade = params.multiplier[0];
  // A fade multiplier outside 0 to 256 would overflow the 16-bit products: the plain loop.
  if ((mode == AdjustmentMode::FadeToBlack || mode == AdjustmentMode::FadeToWhite) && (fade < 0 || fade > 256)) {
    applyAdjustmentScalar(mode, params, pixels, count);
    return;
  }
  const __m512i fadeLanes = _mm512_set1_epi32(fade);
  const __m512i toBlack = _mm512_setzero_si512(), toWhite = _mm512_set1_epi32(255);
  const __m512i red = _mm512_set1_epi32(params.multiplier[0]), green = _mm512_set1_epi32(params.multiplier[1]);
  const __m512i blue = _mm512_set1_epi32(params.multiplier[2]);
  for (std::size_t i = 0; i < count; i += 16) {
    const __mmask16 valid = validLanes(count - i);
    std::uint8_t* p = pixels + i * 4;
    const __m512i v = loadSixteen(p, valid);
    const Pixels original = unpack(v);
    Pixels adjusted;
    switch (mode) {
      case AdjustmentMode::FadeToBlack:
        adjusted = avx512::fade(original, fadeLanes, toBlack);
        break;
      case AdjustmentMode::FadeToWhite:
        adjusted = avx512::fade(original, fadeLanes, toWhite);
        break;
      case AdjustmentMode::MultiplicativeTint:
        adjusted = avx512::tint(original, red, green, blue);
        break;
      case AdjustmentMode::HueShift:
      default:
        adjusted = avx512::shiftSixteenHues(
            original, ownHues(original), avx512::sameTurn(params.hueChange, params.cellInfo.min, params.cellInfo.max));
        break;
    }
    storeSixteen(p, valid, pack(adjusted, v));
  }
}

QUILTORA_AVX512 void shiftKnownPixelHuesAvx512(std::uint8_t* pixels, const HueInfo* own, std::size_t count,
                                               const HueInfo& cellInfo, float d) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    std::uint8_t* p = pixels + i * 4;
    const __m512i v = loadSixteen(p, 0xFFFF);
    const Pixels original = unpack(v);
    const Pixels shifted = avx512::shiftSixteenHues(original, knownHues(own + i, original),
                                                    avx512::sameTurn(d, cellInfo.min, cellInfo.max));
    storeSixteen(p, 0xFFFF, pack(shifted, v));
  }
  for (; i < count; ++i) shiftKnownPixelHue(pixels + i * 4, own[i], cellInfo, d);
}

// pixelHueInfos: the hues and ranges of sixteen pixels at a time, stored as HueInfo records
// (hue, min, max and two bytes of 0), grey pixels as records of 0.
QUILTORA_AVX512 void pixelHueInfosAvx512(const std::uint8_t* pixels, std::size_t count, HueInfo* own) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const Pixels p = unpack(loadSixteen(pixels + i * 4, 0xFFFF));
    const OwnHues hues = ownHues(p);
    const __m512 hue =
        _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(hues.hueLow)), _mm512_cvtpd_ps(hues.hueHigh), 1);
    const __m512i range = _mm512_or_si512(hues.min, _mm512_slli_epi32(hues.max, 8));
    const __m512i evens = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i odds = _mm512_add_epi32(evens, _mm512_set1_epi32(8));
    const __m512i words = _mm512_castps_si512(hue);
    // Records of grey pixels are all 0.
    const __m512i low = _mm512_permutex2var_epi32(words, evens, range);
    const __m512i high = _mm512_permutex2var_epi32(words, odds, range);
    const __mmask16 lowGrey = static_cast<__mmask16>(hues.grey & 0xFF),
                    highGrey = static_cast<__mmask16>(hues.grey >> 8);
    // Each pixel is two words of its record: expand its grey bit to both.
    const auto both = [](unsigned bits) {
      unsigned out = 0;
      for (int b = 0; b < 8; ++b)
        if (bits >> b & 1) out |= 3u << (2 * b);
      return static_cast<__mmask16>(out);
    };
    _mm512_storeu_si512(own + i, _mm512_maskz_mov_epi32(static_cast<__mmask16>(~both(lowGrey)), low));
    _mm512_storeu_si512(own + i + 8, _mm512_maskz_mov_epi32(static_cast<__mmask16>(~both(highGrey)), high));
  }
  pixelHueInfosScalar(pixels + i * 4, count - i, own + i);
}

}  // namespace

const AdjustmentKernels* avx512AdjustmentKernels() {
  static const AdjustmentKernels avx512{applyAdjustmentAvx512, shiftKnownPixelHuesAvx512, pixelHueInfosAvx512};
  return widestVectorPath() == VectorPath::Avx512 ? &avx512 : nullptr;
}

#else

const AdjustmentKernels* avx512AdjustmentKernels() { return nullptr; }

#endif
