// The "kestrelapp:" link intake rule and the current links.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::host {

// The longest link taken in. The app's own links (a sign-in callback, an
// invitation, a battle) are a few hundred bytes; anything near this is not one,
// and a huge one would be kept and handed to the page.
inline constexpr std::size_t kMaxLinkBytes = 4096;

// Applies the intake rule to a full argument list (program path first):
// exactly one argument, an absolute URL with the "kestrelapp" scheme, at most
// kMaxLinkBytes long.
std::optional<std::string> acceptLink(const std::vector<std::string>& argv);

// The last accepted link, written from the bus handler, read by get_current.
class LinkState {
 public:
  void set(const std::string& url);
  // null (nullopt) until a link has been accepted, then a one-element list.
  std::optional<std::vector<std::string>> current() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace kestrel::host
