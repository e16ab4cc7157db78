/*
 * Checks the clamping conversions at the edges of the int64 range, on plain doubles and on parsed
 * JSON, where the number's spelling decides which branch runs.
 */
#include "core/runtime/whole_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrel::runtime {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

TEST(WholeNumber, DoublesBeyondTheIntegerRangeClampInsteadOfOverflowing) {
  struct Case {
    double in;
    std::int64_t out;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63, so it must come through
  // exactly; the next double up, 2^63 itself, already clamps.
  for (const Case& c :
       {Case{1e300, kMax}, Case{-1e300, kMin}, Case{inf, kMax}, Case{-inf, kMin},
        Case{std::nan(""), 0}, Case{9223372036854775808.0, kMax},
        Case{-9223372036854775808.0, kMin}, Case{9223372036854774784.0, 9223372036854774784LL},
        Case{3.9, 3}, Case{-3.9, -3}, Case{0.0, 0}}) {
    EXPECT_EQ(clampToInt64(c.in), c.out) << c.in;
  }
}

TEST(WholeNumber, ReadsAnyJsonNumberAndNothingElse) {
  using json = nlohmann::json;
  EXPECT_EQ(wholeNumber(json::parse("1e300")), kMax);
  EXPECT_EQ(wholeNumber(json::parse("-1e300")), kMin);
  // This is 2^64 - 1, which parses as an unsigned integer and so clamps without passing through
  // double.
  EXPECT_EQ(wholeNumber(json::parse("18446744073709551615")), kMax);
  EXPECT_EQ(wholeNumber(json::parse("-12")), -12);
  EXPECT_EQ(wholeNumber(json::parse("12.7")), 12);
  for (const char* other : {"\"12\"", "null", "true", "[1]", "{}"})
    EXPECT_FALSE(wholeNumber(json::parse(other))) << other;
}

}  // namespace
}  // namespace kestrel::runtime
