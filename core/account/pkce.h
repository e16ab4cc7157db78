// PKCE values for the browser sign-in (S256, RFC 7636) and the state that ties
// a callback to the sign-in that started it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::account {

// base64url without padding.
std::string base64Url(std::string_view bytes);
// `count` bytes from the system's cryptographic source; throws if there are none.
std::string randomBytes(std::size_t count);

std::string makeVerifier();  // 48 random bytes -> 64 characters
std::string makeState();     // 24 random bytes -> 32 characters
// base64url(SHA-256(verifier)) -> 43 characters.
std::string challengeFor(std::string_view verifier);

}  // namespace kestrel::account
