/*
 * Sorts addresses into those that may leave the app and those that may not. Both public checks
 * refuse control characters first and then try the web rule; isOpenableOutside alone goes on to
 * the mail rule. An address that fits no rule is refused, so another scheme stays closed until a
 * rule is written for it. Schemes are matched by exact case at the very start of the text.
 */
#include "core/net/outside_address.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/net/api_client.h"
#include "core/net/base_url.h"

namespace kestrel::net {

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";
constexpr std::string_view kMailto = "mailto:";

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool hasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
    // being below 0x20 without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// A query field's name as a mail program reads it: percent-decoded, any case.
std::string fieldName(std::string_view field) {
  const std::string_view raw = field.substr(0, field.find('='));
  std::string name;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%' && i + 2 < raw.size() && hexDigitValue(raw[i + 1]) >= 0 &&
        hexDigitValue(raw[i + 2]) >= 0) {
      // "%73ubject" gives 7 * 16 + 3 = 115, the letter "s", so it reads as "subject". A "%"
      // without two hex digits after it stays as it is.
      c = static_cast<char>(hexDigitValue(raw[i + 1]) * 16 + hexDigitValue(raw[i + 2]));
      i += 2;
    }
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return name;
}

bool isMail(std::string_view address) {
  if (!address.starts_with(kMailto)) return false;
  const std::string_view rest = address.substr(kMailto.size());
  const auto question = rest.find('?');
  // A new mail may leave the recipient to the student, never everything.
  if (question == std::string_view::npos) return !rest.empty();
  std::string_view query = rest.substr(question + 1);
  for (;;) {
    const auto amp = query.find('&');
    const std::string name = fieldName(query.substr(0, amp));
    // An empty name fails too, which is why "mailto:a?" and a trailing "&" are refused.
    if (name != "subject" && name != "body") return false;
    if (amp == std::string_view::npos) return true;
    query.remove_prefix(amp + 1);
  }
}

bool isWeb(std::string_view address, bool loopbackHttp) {
  if (address.starts_with(kHttps)) {
    // A host that begins with a word character, and something after it.
    const std::string_view rest = address.substr(kHttps.size());
    return rest.size() >= 2 && isWordChar(rest[0]);
  }
  if (!loopbackHttp || !address.starts_with(kHttp)) return false;
  std::string_view authority = address.substr(kHttp.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // "http://127.0.0.1@example.com" goes to example.com.
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  // An IPv6 host has colons of its own, so cutting at the first one would break it: "[::1]:8787"
  // must give "[::1]", while "localhost:8787" gives "localhost".
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return !host.empty() && isLoopbackHost(host);
}

}  // namespace

bool plainHttpBuild() {
  // Read once, on the first call; a base URL configured later does not change the answer.
  static const bool plain = configuredBaseUrl().starts_with(kHttp);
  return plain;
}

bool isOpenableOutside(std::string_view address, bool loopbackHttp) {
  if (hasControl(address)) return false;
  return isWeb(address, loopbackHttp) || isMail(address);
}

bool isUpdateLink(std::string_view address, bool loopbackHttp) {
  return !hasControl(address) && isWeb(address, loopbackHttp);
}

}  // namespace kestrel::net
