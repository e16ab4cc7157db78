// Decoding of gzip-encoded replies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::net {

// The inflated bytes of a gzip (or zlib) stream, or nullopt when the data is
// not a complete valid stream or would inflate beyond `limit` bytes.
std::optional<std::string> gunzip(std::string_view data, std::size_t limit);

}  // namespace kestrel::net
