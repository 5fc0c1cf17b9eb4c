// One output row of filter 2's fast form: every pixel's sum over the row's pieces and its
// column's pieces, in the plain filter's order and roundings. The plain loop, and the same
// in the lanes of AVX-512 (eight pixels at a time, each lane adding its own terms in that
// order, a pixel of fewer pieces adding terms of weight 0, which change no sum).
#pragma once

#include <cstddef>
#include <cstdint>

// One piece [a, b) of a box along one axis.
struct BilinearPiece {
  double length;      // b - a
  double near;        // 1 - f: the weight of the low tap
  double far;         // f, the midpoint's place in its unit square: the high tap's weight
  std::int32_t low;   // source index of the low tap, or kOutside
  std::int32_t high;  // and of the high tap
};

// What a row kernel reads, and the row it writes.
struct AreaBilinearRow {
  std::uint8_t* target;            // the output row, 4 bytes a pixel; only bytes 0 to 2 written
  std::int32_t width;              // its pixels
  const std::size_t* columnFirst;  // pixel i's column pieces: columnFirst[i] to columnFirst[i + 1]
  const double* columnLength;      // per column piece, its length
  const BilinearPiece* rowPieces;  // the row's pieces, rowPieceCount of them (at least 1)
  std::size_t rowPieceCount;
  const double* const* pieceLines;  // per row piece, its top and bottom line: a plane per channel,
  std::size_t planeLength;          // of this many values, one a column piece
  double sx, sy;
};

using AreaBilinearRowKernel = void (*)(const AreaBilinearRow& row);

void areaBilinearRowPlain(const AreaBilinearRow& row);

// The AVX-512 kernel where the vector path allows it, else the plain one.
AreaBilinearRowKernel areaBilinearRowKernel();
