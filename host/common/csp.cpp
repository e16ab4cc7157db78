#include "host/common/csp.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace kestrel::host {

std::string newCspNonce() {
  std::array<unsigned char, 18> bytes{};  // a multiple of 3: base64 without padding
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for the page nonce");
  }
  std::array<unsigned char, 4 * bytes.size() / 3 + 1> text{};
  EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
  return reinterpret_cast<const char*>(text.data());
}

std::string contentSecurityPolicy(std::span<const std::string_view> scriptDigests,
                                  std::string_view nonce) {
  std::string out;
  for (const auto& d : config::kCspDirectives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    out += ' ';
    out += d.sources;
    if (d.addScriptDigests) {
      for (const auto& digest : scriptDigests) {
        out += ' ';
        out += digest;
      }
    }
    if (d.addNonce) {
      out += " 'nonce-";
      out += nonce;
      out += '\'';
    }
  }
  return out;
}

}  // namespace kestrel::host
