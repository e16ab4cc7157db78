// Answers the web view's requests under the app's own origin from the asset table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/common/asset_table.h"

namespace kestrel::host {

struct ServedAsset {
  std::string path;       // the table key that answered, e.g. "/index.html"
  std::string mediaType;  // by the key's extension
  std::string body;       // decompressed bytes
  // The Content-Security-Policy header for HTML answers (fresh nonce each), else empty.
  std::string contentSecurityPolicy;
};

// The table entry for a key such as "/index.html", or nullptr.
const AssetEntry* findAsset(const AssetTable& table, std::string_view key);

// Applies the serving rule to a request path (still percent-encoded, no query):
// an exact entry, then path + ".html", then path + "/index.html", then the entry
// page. A malformed path is answered with the entry page. Only an asset table
// without an entry page answers nothing.
const AssetEntry* resolveAsset(const AssetTable& table, std::string_view requestPath);

// Decompresses one entry. Throws std::runtime_error when the bytes are corrupt.
std::string decompressAsset(const AssetEntry& entry);

// resolveAsset + decompressAsset + media type, and the policy for HTML answers.
std::optional<ServedAsset> serveAsset(const AssetTable& table, std::string_view requestPath);

}  // namespace kestrel::host
