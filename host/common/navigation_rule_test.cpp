/*
 * Checks decideNavigation against a table of requests, one row per way a page can ask to go
 * somewhere, with the row's reason printed when a verdict differs.
 */
#include "host/common/navigation_rule.h"

#include <gtest/gtest.h>

namespace kestrel::host {
namespace {

TEST(NavigationRule, OnlyAStudentsClickOnALinkOpensTheBrowser) {
  using V = NavigationVerdict;
  struct Case {
    const char* why;
    NavigationRequest request;
    V verdict;
  };
  // The three flags are newWindow, linkClicked and userGesture, in that order. The scripted rows
  // drop one or both of the last two: {false, false, true} has a gesture but no link, {false,
  // true, false} a link but no gesture, and both must be refused.
  const Case cases[] = {
      {"the app's own page", {"kestrel://app/practice", false, false, false}, V::Load},
      {"a click on a web link", {"https://example.com/help", false, true, true}, V::OpenOutside},
      {"a click on a target=_blank link",
       {"https://example.com/", true, true, true},
       V::OpenOutside},
      {"a click on a mail link", {"mailto:help@example.com", false, true, true}, V::OpenOutside},
      {"scripted location=", {"https://example.com/", false, false, false}, V::Refuse},
      {"location= inside a click handler", {"https://example.com/", false, false, true}, V::Refuse},
      {"a scripted link click", {"https://example.com/", false, true, false}, V::Refuse},
      {"a form post", {"https://evil.example/collect", false, false, true}, V::Refuse},
      {"window.open of the app's page", {"kestrel://app/", true, false, true}, V::Refuse},
      {"a click on an address nothing may open",
       {"file:///etc/passwd", false, true, true},
       V::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decideNavigation(c.request), c.verdict) << c.why;
}

}  // namespace
}  // namespace kestrel::host
