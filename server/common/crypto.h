// The few cryptographic pieces the server needs: random tokens, the hashes
// tokens and codes are stored as, and the PKCE check of the sign-in. Random
// bytes, hashing and comparison come from OpenSSL; only the encoding is ours.
#pragma once

#include <string>

namespace devserver {

// base64url (no padding) of `bytes` random bytes from OpenSSL's CSPRNG.
std::string randomToken(size_t bytes = 32);
// Lower-case hex SHA-256: how tokens and codes are stored, never in clear.
std::string sha256Hex(const std::string& data);
// The PKCE S256 challenge of a verifier: base64url(SHA-256(verifier)).
std::string pkceChallenge(const std::string& verifier);
bool constantTimeEquals(const std::string& a, const std::string& b);
std::string base64Url(const unsigned char* data, size_t size);
std::string newUuid();

}  // namespace devserver
