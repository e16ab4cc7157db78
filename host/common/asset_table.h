// The interface's built files, embedded in the program Brotli-compressed.
// The table is generated at build time from the Vite output (host/tools/embed_assets).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrel::host {

struct AssetEntry {
  std::string_view path;  // absolute, e.g. "/index.html", "/assets/index-1a2b3c.js"
  const unsigned char* data;  // Brotli-compressed bytes
  std::size_t size;           // compressed size
  std::size_t originalSize;   // size after decompression
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // sorted by path
  // "'sha256-{base64}'" for every script asset, from the embedded bytes.
  std::span<const std::string_view> scriptDigests;
};

// The table linked into the window host (target kestrel_assets).
const AssetTable& embeddedAssets();

}  // namespace kestrel::host
