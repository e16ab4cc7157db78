#include "host/common/links.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrel::host {
namespace {

TEST(AcceptLink, IntakeRule) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> accepted;
  };
  const std::string program = "/usr/bin/kestrel";
  const Case cases[] = {
      {{program, "kestrelapp://auth/callback?state=s1&code=c1"},
       "kestrelapp://auth/callback?state=s1&code=c1"},
      {{program, "kestrelapp://b/abc123"}, "kestrelapp://b/abc123"},
      // Schemes compare case-insensitively; the link keeps the rest as given.
      {{program, "KestrelApp://b/ABC123"}, "kestrelapp://b/ABC123"},
      {{program, "kestrelapp:b/abc123"}, "kestrelapp:b/abc123"},
      {{program, "kestrelapp://"}, "kestrelapp://"},
      {{program, "kestrelapp://join/ABCD?ref=FRIEND#top"}, "kestrelapp://join/ABCD?ref=FRIEND#top"},
      // Exactly one argument.
      {{program}, std::nullopt},
      {{}, std::nullopt},
      {{program, "kestrelapp://b/abc123", "--verbose"}, std::nullopt},
      {{program, "--flag", "kestrelapp://b/abc123"}, std::nullopt},
      // Another scheme, or not an absolute URL.
      {{program, "https://example.com/b/abc123"}, std::nullopt},
      {{program, "kestrelapp2://b/abc123"}, std::nullopt},
      {{program, "kestrel://app/"}, std::nullopt},
      {{program, "kestrelapp"}, std::nullopt},
      {{program, "kestrelapp:"}, std::nullopt},
      {{program, "KESTRELAPP:"}, std::nullopt},
      {{program, "kestrel app://x"}, std::nullopt},
      {{program, " kestrelapp://b/abc123"}, std::nullopt},
      {{program, "/b/abc123"}, std::nullopt},
      {{program, ""}, std::nullopt},
      {{program, "not a url at all"}, std::nullopt},
      {{program, "kestrelapp://a%zz"}, std::nullopt},
      {{program, "kestrelapp://[::1"}, std::nullopt},
      {{program, "kestrelapp://b/abc123\nkestrelapp://evil"}, std::nullopt},
      {{program, std::string("kestrelapp://b/abc") + '\0' + "123"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.argv) label += "[" + a + "]";
    SCOPED_TRACE(label);
    EXPECT_EQ(acceptLink(c.argv), c.accepted);
  }
}

TEST(AcceptLink, ALinkLongerThanAnyTheAppMakesIsRefused) {
  const std::string program = "/usr/bin/kestrel";
  const std::string head = "kestrelapp://b/";
  const std::string longest = head + std::string(kMaxLinkBytes - head.size(), 'A');
  EXPECT_EQ(acceptLink({program, longest}), longest);
  EXPECT_EQ(acceptLink({program, longest + "A"}), std::nullopt);
  EXPECT_EQ(acceptLink({program, head + "?x=" + std::string(20u << 20, 'A')}), std::nullopt);
}

TEST(LinkState, NullUntilALinkIsAcceptedThenTheLastOne) {
  LinkState links;
  EXPECT_EQ(links.current(), std::nullopt);
  links.set("kestrelapp://b/AAAAAA");
  links.set("kestrelapp://b/BBBBBB");
  EXPECT_EQ(links.current(), std::vector<std::string>{"kestrelapp://b/BBBBBB"});
}

TEST(LinkState, WritesFromAnotherThreadAreSeenWhole) {
  LinkState links;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) links.set(i % 2 ? "kestrelapp://b/AAAAAA" : "kestrelapp://x");
  });
  for (int i = 0; i < 2000; ++i) {
    auto current = links.current();
    if (current) {
      ASSERT_EQ(current->size(), 1u);
      EXPECT_TRUE((*current)[0] == "kestrelapp://b/AAAAAA" || (*current)[0] == "kestrelapp://x");
    }
  }
  writer.join();
}

}  // namespace
}  // namespace kestrel::host
