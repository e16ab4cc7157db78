#include "core/net/base_url.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::net {
namespace {

// One row per kind of character: what each set keeps and how the rest is written.
struct EncodeCase {
  std::string raw;
  std::string unreserved;  // KeepSet::Unreserved, for addresses sent to the API
  std::string withMarks;   // KeepSet::UnreservedAndMarks, for diagram data addresses
};

TEST(PercentEncode, EachSetKeepsItsOwnCharacters) {
  const EncodeCase cases[] = {
      {"AZaz09", "AZaz09", "AZaz09"},
      {"-_.~", "-_.~", "-_.~"},
      {"!*'()", "%21%2A%27%28%29", "!*'()"},
      {" ", "%20", "%20"},
      {"/?#&=+", "%2F%3F%23%26%3D%2B", "%2F%3F%23%26%3D%2B"},
      {"%", "%25", "%25"},
      {"<>\"", "%3C%3E%22", "%3C%3E%22"},
      {":@,;$", "%3A%40%2C%3B%24", "%3A%40%2C%3B%24"},
      {"[]{}|\\^`", "%5B%5D%7B%7D%7C%5C%5E%60", "%5B%5D%7B%7D%7C%5C%5E%60"},
      {"\n\t", "%0A%09", "%0A%09"},
      {std::string("\0", 1), "%00", "%00"},
      {"\x7F", "%7F", "%7F"},
      {"\xC3\xA9", "%C3%A9", "%C3%A9"},            // é: each UTF-8 byte on its own
      {"\xE2\x82\xA6", "%E2%82%A6", "%E2%82%A6"},  // ₦
      {"\xFF", "%FF", "%FF"},                      // not UTF-8: still one byte each
      {"a/b c", "a%2Fb%20c", "a%2Fb%20c"},         // a path segment stays one segment
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentEncode(c.raw), c.unreserved) << c.raw;
    EXPECT_EQ(percentEncode(c.raw, KeepSet::UnreservedAndMarks), c.withMarks) << c.raw;
  }
}

}  // namespace
}  // namespace kestrel::net
