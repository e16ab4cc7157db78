// The content security policy sent with every HTML answer.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrel::host {

struct CspDirective {
  std::string_view name;
  std::string_view sources;  // space-separated
  bool addScriptDigests;     // the embedded scripts' digests join this directive
  bool addNonce;             // the page load's nonce joins this directive
};

}  // namespace kestrel::host

namespace kestrel::config {

// The policy, directives in the order they are sent.
inline constexpr host::CspDirective kCspDirectives[] = {
    {"default-src", "'self'", false, false},
    {"script-src", "'self' 'wasm-unsafe-eval'", true, true},
    {"connect-src", "'self' ipc: http://ipc.localhost https:", false, false},
    // Question diagrams come from the API server's origin (plain http only on loopback in dev).
    {"img-src", "'self' data: blob: https: " KESTREL_APP_URL, false, false},
    {"style-src", "'self' 'unsafe-inline' https://fonts.googleapis.com", false, true},
    {"font-src", "'self' data: https://fonts.gstatic.com", false, false},
};

}  // namespace kestrel::config

namespace kestrel::host {

// A fresh nonce from the system's cryptographic random source, base64.
// Throws std::runtime_error when no random bytes are available.
std::string newCspNonce();

// The header value: the configured directives with the digests and the nonce added.
std::string contentSecurityPolicy(std::span<const std::string_view> scriptDigests,
                                  std::string_view nonce);

}  // namespace kestrel::host
