// Numbers from outside (server replies, stored JSON) as whole numbers. JSON
// numbers may arrive as doubles of any size, and casting a double outside the
// integer range (or NaN) to an integer is undefined behaviour: every such
// conversion goes through here and is clamped instead.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {

// `value` without its fraction (toward zero), clamped to the int64 range; NaN is 0.
inline std::int64_t clampToInt64(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(value)) return 0;
  if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Any JSON number as a whole number (see clampToInt64; integers above the
// int64 range clamp too); nullopt for anything that is not a number.
inline std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return u > kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return clampToInt64(value.get<double>());
  return std::nullopt;
}

}  // namespace kestrel::runtime
