/*
 * Sends a table of paths through mediaTypeFor and compares each answer with the expected type,
 * printing the path on a mismatch.
 */
#include "host/common/media_types.h"

#include <gtest/gtest.h>

namespace kestrel::host {
namespace {

TEST(MediaTypes, ByExtension) {
  // app.CSS must still come out as text/css, so the extension has to match whatever its letter
  // case.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-1a2b.js", "text/javascript"},
      {"/assets/app.CSS", "text/css"},
      {"/assets/sql-wasm.wasm", "application/wasm"},
      {"/icons/icon.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/a.woff", "font/woff"},
      {"/LICENSE", "application/octet-stream"},
      {"/assets.d/readme", "application/octet-stream"},  // a dot in a folder is no extension
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mediaTypeFor(path), type) << path;
}

}  // namespace
}  // namespace kestrel::host
