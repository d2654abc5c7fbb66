// The selection generator.
#include "database/selection.h"

namespace veldan {

// Packs the time of day into a seed and draws numbers below n from it.
SelectionGenerator SelectionGenerator::FromTime(const TimeOfDay& time) {
  const auto low = static_cast<std::uint32_t>(time.hour * 256 + time.minute) & 0xFFFFu;
  const auto high = static_cast<std::uint32_t>(time.second * 256 + time.hundredths) & 0xFFFFu;
  // 13:45:30.50 gives low 3373 and high 7730.
  return SelectionGenerator(high << 16 | low);
}

std::uint16_t SelectionGenerator::Draw(std::uint16_t n) {
  seed_ = seed_ * 134775813u + 1u;
  return static_cast<std::uint16_t>((seed_ >> 16) % n);
}

}  // namespace veldan
