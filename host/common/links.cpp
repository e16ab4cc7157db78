#include "host/common/links.h"

#include <glib.h>

#include <memory>

#include "host/common/app_config.h"

namespace kestrel::host {

std::optional<std::string> acceptLink(const std::vector<std::string>& argv) {
  if (argv.size() != 2) return std::nullopt;
  const std::string& arg = argv[1];
  // Before anything reads it: a second launch may hand over megabytes.
  if (arg.size() > kMaxLinkBytes) return std::nullopt;

  GError* error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(arg.c_str(), G_URI_FLAGS_NONE, &error), &g_uri_unref);
  if (error != nullptr) g_error_free(error);
  if (!uri) return std::nullopt;
  // Control characters (an embedded NUL, line breaks) are never part of a link
  // and must not reach logs or the page.
  for (unsigned char c : arg) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }

  const char* scheme = g_uri_get_scheme(uri.get());
  const std::string_view wanted = config::kLinkScheme;
  if (scheme == nullptr || g_ascii_strcasecmp(scheme, std::string(wanted).c_str()) != 0) {
    return std::nullopt;
  }
  // A bare "kestrelapp:" names nothing.
  if (arg.size() <= wanted.size() + 1) return std::nullopt;

  // Schemes compare case-insensitively; the accepted link carries the canonical one.
  return std::string(wanted) + arg.substr(wanted.size());
}

void LinkState::set(const std::string& url) {
  std::lock_guard lock(mutex_);
  current_ = std::vector<std::string>{url};
}

std::optional<std::vector<std::string>> LinkState::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace kestrel::host
