/*
 * Finds the widest path the processor runs, then lets the environment lower it but never raise it.
 * Both answers are kept in function statics, so later changes to the environment have no effect.
 */
#include "common/vector_path.h"

#include <cstdlib>
#include <cstring>

#include "common/thread_settings.h"

VectorPath widestVectorPath() {
#if defined(__x86_64__) || defined(__i386__)
  static const VectorPath widest = [] {
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
      return VectorPath::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorPath::Avx2;
    return VectorPath::Plain;
  }();
  return widest;
#else
  return VectorPath::Plain;
#endif
}

VectorPath supportedVectorPath(VectorPath path) {
  const VectorPath widest = widestVectorPath();
  // The enum values rise with width, so this takes the smaller: Avx512 on a machine whose widest
  // is Avx2 gives Avx2.
  return static_cast<int>(path) <= static_cast<int>(widest) ? path : widest;
}

VectorPath vectorPath() {
  static const VectorPath chosen = [] {
    if (scalarPathForced()) return VectorPath::Plain;
    // Starting from the highest value, an unset or unknown variable caps nothing.
    VectorPath cap = VectorPath::Avx512;
    if (const char* text = std::getenv("QUILTORA_VECTOR")) {
      if (std::strcmp(text, "plain") == 0) cap = VectorPath::Plain;
      else if (std::strcmp(text, "avx2") == 0) cap = VectorPath::Avx2;
    }
    return supportedVectorPath(cap);
  }();
  return chosen;
}

const char* vectorPathName(VectorPath path) {
  switch (path) {
    case VectorPath::Plain:
      return "plain";
    case VectorPath::Avx2:
      return "avx2";
    case VectorPath::Avx512:
      return "avx512";
  }
  // Reached only by a value outside the enum.
  return "plain";
}
