/*
 * Checks the encoder and the challenge against fixed texts, and the random values by length,
 * alphabet and freshness, since their content cannot be foretold.
 */
#include "core/account/pkce.h"

#include <gtest/gtest.h>

#include <regex>

namespace kestrel::account {
namespace {

TEST(Pkce, ChallengeIsS256OfTheVerifier) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, Base64UrlHasNoPaddingAndUsesTheUrlAlphabet) {
  // Covers each remainder of the length by three, and bytes that reach - and _, where this
  // alphabet differs from plain base64: fb ff splits into 62, 63 and 60, giving "-_8".
  const std::vector<std::pair<std::string, std::string>> table{
      {"", ""},           {"f", "Zg"},         {"fo", "Zm8"},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"}, {"\xff\xfe\xfd", "__79"}};
  for (const auto& [bytes, text] : table) EXPECT_EQ(base64Url(bytes), text);
}

TEST(Pkce, VerifierAndStateAreFreshRandomUrlSafeTexts) {
  const std::regex urlSafe("[A-Za-z0-9_-]+");
  const std::string verifier = makeVerifier(), state = makeState();
  EXPECT_EQ(verifier.size(), 64u);
  EXPECT_EQ(state.size(), 32u);
  EXPECT_EQ(challengeFor(verifier).size(), 43u);
  EXPECT_TRUE(std::regex_match(verifier, urlSafe));
  EXPECT_TRUE(std::regex_match(state, urlSafe));
  EXPECT_NE(makeVerifier(), verifier);
  EXPECT_NE(makeState(), state);
}

}  // namespace
}  // namespace kestrel::account
