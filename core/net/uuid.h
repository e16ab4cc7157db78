// Random identifiers for outbox items, sessions and drill results.
#pragma once

#include <string>

namespace kestrel::net {

// A random RFC 4122 version-4 UUID from the system's cryptographic source, in
// lower-case 8-4-4-4-12 form. Throws std::runtime_error if no random bytes can
// be had (never falls back to a predictable source).
std::string newUuid();

}  // namespace kestrel::net
