#include "core/runtime/outside_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::runtime {
namespace {

std::string nested(int depth, char open = '[', char close = ']') {
  return std::string(static_cast<std::size_t>(depth), open) +
         std::string(static_cast<std::size_t>(depth), close);
}

TEST(OutsideJson, NestingPastTheLimitIsRefusedBeforeParsing) {
  EXPECT_FALSE(parseOutsideJson(nested(kMaxJsonDepth)).is_discarded());
  EXPECT_TRUE(parseOutsideJson(nested(kMaxJsonDepth + 1)).is_discarded());
  EXPECT_TRUE(parseOutsideJson(nested(100000)).is_discarded());
  // Objects count as well as arrays, and in any mix.
  std::string objects;
  for (int i = 0; i <= kMaxJsonDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kMaxJsonDepth + 1, '}');
  EXPECT_TRUE(parseOutsideJson(objects).is_discarded());
}

TEST(OutsideJson, BracketsInsideStringsDoNotCount) {
  const std::string text = "{\"a\":\"" + std::string(1000, '[') + "\\\"" + "\",\"b\":[1]}";
  const auto value = parseOutsideJson(text);
  ASSERT_FALSE(value.is_discarded());
  EXPECT_EQ(value["b"][0], 1);
  EXPECT_TRUE(parseOutsideJson("{not json").is_discarded());
}

}  // namespace
}  // namespace kestrel::runtime
