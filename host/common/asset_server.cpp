#include "host/common/asset_server.h"

#include <brotli/decode.h>
#include <glib.h>

#include <algorithm>
#include <stdexcept>

#include "host/common/csp.h"
#include "host/common/media_types.h"

namespace kestrel::host {

namespace {

constexpr std::string_view kEntryKey = "/index.html";
// Longer paths are never ours; they are answered with the entry page unparsed.
constexpr std::size_t kMaxPathLength = 2048;

// The decoded table key ("/assets/x.js"), or nullopt for a path that must not be
// looked up: bad escapes, NUL, invalid UTF-8, "..", absurd length.
std::optional<std::string> requestKey(std::string_view requestPath) {
  if (requestPath.size() > kMaxPathLength) return std::nullopt;
  std::string raw(requestPath);
  if (raw.find('\0') != std::string::npos) return std::nullopt;
  if (raw.ends_with('/')) raw.pop_back();
  GBytes* bytes =
      g_uri_unescape_bytes(raw.c_str(), static_cast<gssize>(raw.size()), nullptr, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string path(data ? data : "", size);
  g_bytes_unref(bytes);
  if (path.find('\0') != std::string::npos) return std::nullopt;
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    return std::nullopt;
  }
  if (path.empty()) return std::string(kEntryKey);
  if (path.front() == '/') path.erase(0, 1);
  // No traversal, even though the table holds nothing above its root.
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto segment = rest.substr(0, slash);
    if (segment == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return "/" + path;
}

}  // namespace

const AssetEntry* findAsset(const AssetTable& table, std::string_view key) {
  const auto it =
      std::lower_bound(table.entries.begin(), table.entries.end(), key,
                       [](const AssetEntry& e, std::string_view k) { return e.path < k; });
  if (it == table.entries.end() || it->path != key) return nullptr;
  return &*it;
}

const AssetEntry* resolveAsset(const AssetTable& table, std::string_view requestPath) {
  if (const auto key = requestKey(requestPath)) {
    for (const auto& candidate : {*key, *key + ".html", *key + "/index.html"}) {
      if (const auto* e = findAsset(table, candidate)) return e;
    }
  }
  return findAsset(table, kEntryKey);
}

std::string decompressAsset(const AssetEntry& entry) {
  std::string out(entry.originalSize, '\0');
  std::size_t outSize = out.size();
  const auto result = BrotliDecoderDecompress(entry.size, entry.data, &outSize,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || outSize != entry.originalSize) {
    throw std::runtime_error("embedded asset " + std::string(entry.path) + " is corrupt");
  }
  return out;
}

std::optional<ServedAsset> serveAsset(const AssetTable& table, std::string_view requestPath) {
  const auto* entry = resolveAsset(table, requestPath);
  if (!entry) return std::nullopt;
  ServedAsset served;
  served.path = entry->path;
  served.mediaType = mediaTypeFor(entry->path);
  served.body = decompressAsset(*entry);
  if (served.mediaType == "text/html") {
    served.contentSecurityPolicy = contentSecurityPolicy(table.scriptDigests, newCspNonce());
  }
  return served;
}

}  // namespace kestrel::host
