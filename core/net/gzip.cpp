#include "core/net/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace kestrel::net {

std::optional<std::string> gunzip(std::string_view data, std::size_t limit) {
  z_stream zs{};
  // 15 + 32: the largest window, with the gzip or zlib header detected automatically.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
  std::string out;
  std::array<char, 64 * 1024> chunk{};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t remaining = data.size();
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && remaining > 0) {
      const auto step = std::min<std::size_t>(remaining, 1u << 30);
      zs.avail_in = static_cast<uInt>(step);
      remaining -= step;
    }
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t produced = chunk.size() - zs.avail_out;
    if (out.size() + produced > limit) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(chunk.data(), produced);
    // No input left and no progress: the stream was cut short.
    if (rc == Z_OK && zs.avail_in == 0 && remaining == 0 && produced == 0) {
      rc = Z_DATA_ERROR;
      break;
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace kestrel::net
