/*
 * Gives every caller the same generator, so draws advance one state.
 */
#include "common/generator.h"

Generator& programGenerator() {
  static Generator generator;
  return generator;
}
