// What each API endpoint may send back: the largest reply body it needs and how
// long that body may take to arrive once the status is in. Fitted to what each
// endpoint returns (a bank page, an account, a tutor reply), so a broken or
// hostile server can neither fill the core's memory with one reply nor hold a
// caller such as the sync run or sign-out on a body that never finishes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace kestrel::net {

struct ReplyLimits {
  // Largest reply body, checked on the wire and again after gzip decoding.
  std::size_t bytes;
  // Time the body may take after the status and headers have arrived.
  std::chrono::milliseconds bodyTime;
};

// The limits for an API path (under the base URL; a query is ignored). Paths
// the table does not name get those of an ordinary JSON reply.
ReplyLimits replyLimitsFor(std::string_view path);

}  // namespace kestrel::net
