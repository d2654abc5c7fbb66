// The selection generator of the move run: a 32-bit linear congruential state seeded once per
// program run from the time of day. The same seed always gives the same draws.
#pragma once

#include <cstdint>

#include "support/clock.h"

namespace veldan {

class SelectionGenerator {
 public:
  explicit SelectionGenerator(std::uint32_t seed) : seed_(seed) {}
  // Low 16 bits hour * 256 + minute, high 16 bits second * 256 + hundredths.
  static SelectionGenerator FromTime(const TimeOfDay& time);

  // Advances the state, seed * 134775813 + 1 modulo 2^32, and answers its high 16 bits modulo
  // `n`. `n` must be at least 1.
  std::uint16_t Draw(std::uint16_t n);

 private:
  std::uint32_t seed_;
};

}  // namespace veldan
