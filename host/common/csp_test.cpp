#include "host/common/csp.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrel::host {
namespace {

TEST(Csp, DirectivesInOrderWithDigestsAndNonce) {
  const std::string_view digests[] = {"'sha256-one'", "'sha256-two'"};
  EXPECT_EQ(contentSecurityPolicy(digests, "N0nce"),
            "default-src 'self'; "
            "script-src 'self' 'wasm-unsafe-eval' 'sha256-one' 'sha256-two' 'nonce-N0nce'; "
            "connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:8787; "
            "img-src 'self' data: blob: http://127.0.0.1:8787 http://127.0.0.1:8787; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com 'nonce-N0nce'; "
            "font-src 'self' data: https://fonts.gstatic.com; "
            "form-action 'none'; base-uri 'none'; frame-ancestors 'none'");
}

TEST(Csp, NoncesAreFreshBase64) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto nonce = newCspNonce();
    EXPECT_EQ(nonce.size(), 24u);
    EXPECT_EQ(
        nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
        std::string::npos);
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace kestrel::host
