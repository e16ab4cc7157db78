/*
 * Pins down both address checks with literal addresses. The first test runs one table through
 * isOpenableOutside, the second tries a few addresses on isUpdateLink. The loopback flag is passed
 * explicitly in each call, so the results do not depend on the base URL the test binary was
 * configured with.
 */
#include "core/net/outside_address.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::net {
namespace {

// One address with its two expected verdicts. In this table an address open in a release build is
// also open in a development build; only loopback http rows differ.
struct Case {
  std::string address;
  bool developmentBuild;  // the verdict where loopback http is allowed
  bool releaseBuild;
};

TEST(OutsideAddress, OnlySecureWebPagesAndPlainMailsOpen) {
  const Case cases[] = {
      {"https://kestrelapp.ng/battle/ABC123", true, true},
      {"https://wa.me/?text=hello%20there", true, true},
      {"https://t.me/share/url?url=x&text=y", true, true},
      {"https://example.com/a b", true, true},
      // Mails: a recipient, a subject and a body, nothing else.
      {"mailto:help@kestrelapp.ng", true, true},
      {"mailto:?subject=Join%20me%20on%20Kestrel&body=Join%20with%20my%20link", true, true},
      {"mailto:a@b.ng?Subject=x&BODY=y", true, true},
      {"mailto:a@b.ng?%73ubject=x", true, true},
      {"mailto:a?attach=/etc/passwd", false, false},
      {"mailto:a?subject=hi&attach=/etc/passwd", false, false},
      {"mailto:a?%61ttach=/etc/passwd", false, false},
      {"mailto:a?attachment=file:///home/student/.ssh/id_rsa", false, false},
      {"mailto:a?cc=b@c.ng", false, false},
      {"mailto:a?bcc=b@c.ng&subject=x", false, false},
      {"mailto:a?subject=x&", false, false},
      {"mailto:a?", false, false},
      {"mailto:", false, false},
      // Plain http only to this machine's stand-in server, and only in a development build.
      {"http://127.0.0.1:8787/auth/desktop/start?state=x", true, false},
      {"http://localhost:8787/terms", true, false},
      {"http://[::1]:8787/download", true, false},
      {"http://127.0.0.1", true, false},
      {"http://example.com/download", false, false},
      {"http://127.0.0.1@example.com/", false, false},
      {"http://127.0.0.1.example.com/", false, false},
      {"http://[::1", false, false},
      {"http://", false, false},
      // Everything else.
      {"tel:08012345678", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"data:text/html,<b>x</b>", false, false},
      {"ftp://example.com", false, false},
      {"kestrelapp://b/abc123", false, false},
      {"HTTPS://example.com", false, false},
      {" https://example.com", false, false},
      {"https://", false, false},
      {"https://a", false, false},
      {"https:///etc/passwd", false, false},
      {"https://example.com/\nx", false, false},
      {"https://example.com/\x7f", false, false},
      {"mailto:a?subject=x\r\nbcc:b@c.ng", false, false},
      {"example.com", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    // Names the address in a failure message, since the two expectations below read the same for
    // each row.
    SCOPED_TRACE(::testing::PrintToString(c.address));
    EXPECT_EQ(isOpenableOutside(c.address, true), c.developmentBuild);
    EXPECT_EQ(isOpenableOutside(c.address, false), c.releaseBuild);
  }
}

TEST(OutsideAddress, TheUpdateLinkIsAWebPage) {
  // These four verdicts must not depend on the kind of build; the loopback address after the loop
  // is the one that does.
  for (const bool development : {true, false}) {
    EXPECT_TRUE(isUpdateLink("https://kestrelapp.ng/download", development));
    // This same kind of mail opens through isOpenableOutside, so the line guards the difference
    // between the two functions.
    EXPECT_FALSE(isUpdateLink("mailto:a@b.ng?subject=update", development));
    EXPECT_FALSE(isUpdateLink("file:///tmp/kestrel.deb", development));
    EXPECT_FALSE(isUpdateLink("http://example.com/download", development));
  }
  EXPECT_TRUE(isUpdateLink("http://127.0.0.1:8787/download", true));
  EXPECT_FALSE(isUpdateLink("http://127.0.0.1:8787/download", false));
}

}  // namespace
}  // namespace kestrel::net
