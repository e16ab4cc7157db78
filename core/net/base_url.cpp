#include "core/net/base_url.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>  // Boost.URL compiled here, once, instead of a separate library

namespace kestrel::net {

namespace urls = boost::urls;

bool isLoopbackHost(std::string_view host) {
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "localhost") return true;
  if (lower.size() > 2 && lower.front() == '[' && lower.back() == ']')
    lower = lower.substr(1, lower.size() - 2);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(lower, ec);
  return !ec && address.is_loopback();
}

BaseUrl parseBaseUrl(std::string_view text) {
  const auto parsed = urls::parse_absolute_uri(text);
  if (!parsed) throw std::invalid_argument("The API base URL is not an absolute URL");
  const urls::url_view url = *parsed;
  BaseUrl out;
  if (url.scheme_id() == urls::scheme::https) {
    out.tls = true;
  } else if (url.scheme_id() != urls::scheme::http) {
    throw std::invalid_argument("The API base URL must use https");
  }
  if (url.has_userinfo() || url.has_query() || url.has_fragment())
    throw std::invalid_argument(
        "The API base URL must not carry credentials, a query or a fragment");

  switch (url.host_type()) {
    case urls::host_type::ipv4:
      out.host = url.host_ipv4_address().to_string();
      out.hostHeader = out.host;
      break;
    case urls::host_type::ipv6:
      out.host = url.host_ipv6_address().to_string();
      out.hostHeader = "[" + out.host + "]";
      break;
    case urls::host_type::name:
      out.host = std::string(url.encoded_host());
      out.hostHeader = out.host;
      break;
    default:
      throw std::invalid_argument("The API base URL has no usable host");
  }
  if (out.host.empty()) throw std::invalid_argument("The API base URL has no host");
  if (!out.tls && !isLoopbackHost(out.host))
    throw std::invalid_argument(
        "The API base URL must use https: plain http is allowed only on this machine (loopback)");

  if (url.has_port()) {
    if (url.port_number() == 0) throw std::invalid_argument("The API base URL has a bad port");
    out.port = std::to_string(url.port_number());
    out.hostHeader += ":" + out.port;
  } else {
    out.port = out.tls ? "443" : "80";
  }
  out.path = std::string(url.encoded_path());
  if (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
  return out;
}

std::string percentEncode(std::string_view text, KeepSet keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kMarks = "!*'()";
  const auto kept = [keep](unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if (c == '-' || c == '_' || c == '.' || c == '~') return true;
    return keep == KeepSet::UnreservedAndMarks && kMarks.find(static_cast<char>(c)) != kMarks.npos;
  };
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string webOriginFor(std::string apiBaseUrl) {
  if (!apiBaseUrl.empty() && apiBaseUrl.back() == '/') apiBaseUrl.pop_back();
  constexpr std::string_view kApi = "/api";
  if (apiBaseUrl.size() >= kApi.size() &&
      apiBaseUrl.compare(apiBaseUrl.size() - kApi.size(), kApi.size(), kApi) == 0)
    apiBaseUrl.resize(apiBaseUrl.size() - kApi.size());
  return apiBaseUrl;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kestrel::net
