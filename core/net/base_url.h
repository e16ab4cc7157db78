// The API base URL taken apart once: where to connect and whether TLS is used.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::net {

struct BaseUrl {
  bool tls = false;
  std::string host;        // as given to the resolver and in SNI ("::1", not "[::1]")
  std::string hostHeader;  // the Host header ("[::1]:8787")
  std::string port;
  std::string path;  // "/api", one trailing "/" removed
};

// Accepts https URLs, and http only for loopback hosts (127.0.0.0/8, ::1,
// localhost). Throws std::invalid_argument saying what is wrong.
BaseUrl parseBaseUrl(std::string_view url);

// The web origin for an API base URL: one trailing "/" and the final "/api" removed.
std::string webOriginFor(std::string apiBaseUrl);

// 127.0.0.0/8, ::1 or "localhost" (any case).
bool isLoopbackHost(std::string_view host);

// Which characters percentEncode leaves as they are.
enum class KeepSet {
  // The ASCII letters, the digits and "-_.~": safe as a query value or as one
  // path segment, whatever the text holds. For every address sent to the API.
  Unreserved,
  // Those and "!*'()" as well: the text of a question diagram's data address,
  // written as the page's own encoder would write it.
  UnreservedAndMarks,
};

// Every byte of `text` outside `keep` as %XX (upper-case hex digits), each
// byte of a UTF-8 sequence on its own. The one percent-encoder of the core.
std::string percentEncode(std::string_view text, KeepSet keep = KeepSet::Unreserved);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

}  // namespace kestrel::net
