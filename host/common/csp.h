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
    // The page talks to the host through the bridge; only the API's origin beyond it.
    {"connect-src", "'self' ipc: http://ipc.localhost " KESTREL_API_ORIGIN, false, false},
    // Question diagrams come from the API's origin, story photos from theirs.
    {"img-src", "'self' data: blob: " KESTREL_API_ORIGIN " " KESTREL_STORY_IMAGE_ORIGIN, false,
     false},
    {"style-src", "'self' 'unsafe-inline' https://fonts.googleapis.com", false, true},
    {"font-src", "'self' data: https://fonts.gstatic.com", false, false},
    // Nothing may post a form out of the window, rebase its relative addresses or frame it.
    {"form-action", "'none'", false, false},
    {"base-uri", "'none'", false, false},
    {"frame-ancestors", "'none'", false, false},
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
