#include "host/common/asset_server.h"

#include <cctype>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "core/testing/mutation_fuzz.h"

namespace kestrel::host {
namespace {

// A small asset table built the way the embed tool builds the real one.
class TestAssets {
 public:
  TestAssets(std::initializer_list<std::pair<std::string, std::string>> list) {
    std::vector<std::pair<std::string, std::string>> files(list);
    std::sort(files.begin(), files.end());
    for (auto& [path, raw] : files) {
      paths_.push_back(path);
      originals_.push_back(raw);
      packed_.push_back(compress(raw));
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], reinterpret_cast<const unsigned char*>(packed_[i].data()),
                          packed_[i].size(), originals_[i].size()});
    }
    table.entries = entries_;
    table.scriptDigests = digests_;
  }

  TestAssets(const TestAssets&) = delete;  // the table points into this object

  AssetTable table;

 private:
  static std::string compress(const std::string& raw) {
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                      BROTLI_MODE_GENERIC, raw.size(),
                                      reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
  }

  std::deque<std::string> paths_, originals_, packed_;
  std::vector<AssetEntry> entries_;
  std::vector<std::string_view> digests_{"'sha256-AAAA'", "'sha256-BBBB'"};
};

const std::string kIndex = "<!doctype html><title>Kestrel</title>";

TestAssets sample() {
  return TestAssets({
      {"/index.html", kIndex},
      {"/assets/index-abc.js", "console.log('main')"},
      {"/assets/index-abc.css", "body{}"},
      {"/assets/sql-wasm.wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/.well-known/assetlinks.json", "[]"},
      {"/icons/icon-192.png", "\x89PNG"},
      {"/docs.html", "<p>docs</p>"},
      {"/guide/index.html", "<p>guide</p>"},
      {"/fonts/syne.woff2", "wOF2"},
      {"/empty.txt", ""},
  });
}

struct PathCase {
  std::string request;
  std::string served;
};

TEST(AssetServer, ServingRuleMapsRequestsToEntries) {
  const auto assets = sample();
  const std::vector<PathCase> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/assets/index-abc.js/", "/assets/index-abc.js"},
      {"/assets/index%2Dabc.js", "/assets/index-abc.js"},
      {"/.well-known/assetlinks.json", "/.well-known/assetlinks.json"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/words", "/index.html"},
      {"/home/practice/mathematics", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      // Malformed paths get the entry page, never anything else.
      {"/assets/%zz.js", "/index.html"},
      {"/assets/index-abc.js%", "/index.html"},
      {"/assets/index-abc.js%00", "/index.html"},
      {"/assets/index-abc.js%00.png", "/index.html"},
      {"/assets/../assets/index-abc.js", "/index.html"},
      {"/assets/%2E%2E/index.html", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
      {"/%ff%fe", "/index.html"},
      {"/" + std::string(5000, 'a'), "/index.html"},
      {"/" + std::string(3000, '/') + "assets/index-abc.js", "/index.html"},
      {std::string("/assets/index-abc.js\0", 21), "/index.html"},
  };
  for (const auto& c : cases) {
    const auto served = serveAsset(assets.table, c.request);
    ASSERT_TRUE(served) << c.request.substr(0, 80);
    EXPECT_EQ(served->path, c.served) << c.request.substr(0, 80);
  }
}

TEST(AssetServer, AnswersDecompressedBytesWithMediaType) {
  const auto assets = sample();
  const std::vector<std::pair<std::string, std::string>> types = {
      {"/", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/assets/sql-wasm.wasm", "application/wasm"},
      {"/.well-known/assetlinks.json", "application/json"},
      {"/icons/icon-192.png", "image/png"},
      {"/fonts/syne.woff2", "font/woff2"},
      {"/empty.txt", "text/plain"},
  };
  for (const auto& [path, type] : types) {
    const auto served = serveAsset(assets.table, path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->mediaType, type) << path;
  }
  EXPECT_EQ(serveAsset(assets.table, "/")->body, kIndex);
  EXPECT_EQ(serveAsset(assets.table, "/assets/sql-wasm.wasm")->body,
            std::string("\0asm\1\0\0\0", 8));
  EXPECT_EQ(serveAsset(assets.table, "/empty.txt")->body, "");
}

TEST(AssetServer, PolicyOnHtmlOnlyWithFreshNonce) {
  const auto assets = sample();
  const auto page = serveAsset(assets.table, "/words");
  const auto again = serveAsset(assets.table, "/");
  ASSERT_TRUE(page && again);
  EXPECT_NE(page->contentSecurityPolicy.find(
                "script-src 'self' 'wasm-unsafe-eval' 'sha256-AAAA' 'sha256-BBBB' 'nonce-"),
            std::string::npos)
      << page->contentSecurityPolicy;

  const std::regex nonce("'nonce-([^']+)'");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_search(page->contentSecurityPolicy, first, nonce));
  ASSERT_TRUE(std::regex_search(again->contentSecurityPolicy, second, nonce));
  EXPECT_NE(first[1].str(), second[1].str());

  for (const auto* path :
       {"/assets/index-abc.js", "/assets/index-abc.css", "/icons/icon-192.png"}) {
    EXPECT_EQ(serveAsset(assets.table, path)->contentSecurityPolicy, "") << path;
  }
  EXPECT_FALSE(serveAsset(assets.table, "/docs")->contentSecurityPolicy.empty());
}

TEST(AssetServer, TableWithoutEntryPageAnswersOnlyItsFiles) {
  const TestAssets assets({{"/assets/a.js", "1"}});
  EXPECT_TRUE(serveAsset(assets.table, "/assets/a.js"));
  EXPECT_FALSE(serveAsset(assets.table, "/words"));
}

TEST(AssetServer, CorruptEntryThrows) {
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
  const AssetEntry entry{"/index.html", garbage, sizeof garbage, 10};
  EXPECT_THROW(decompressAsset(entry), std::runtime_error);
  const auto assets = sample();
  AssetEntry shortened = *findAsset(assets.table, "/assets/index-abc.js");
  shortened.originalSize += 5;  // the recorded size must match what decodes
  EXPECT_THROW(decompressAsset(shortened), std::runtime_error);
}

// Any request path gets an entry of the table, and one that climbs out with
// ".." or hides a NUL (however encoded) gets only the entry page.
TEST(AssetServerFuzz, AnyRequestPathServesATableEntryAndNeverClimbsOut) {
  const auto assets = sample();
  auto decoded = [](std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '%' && i + 2 < path.size() &&
          std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
        out += char(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += path[i];
      }
    }
    return out;
  };
  testing::fuzz(
      "asset-path",
      [&](std::string_view request) {
        const auto served = serveAsset(assets.table, request);
        ASSERT_TRUE(served);
        EXPECT_TRUE(findAsset(assets.table, served->path)) << served->path;
        const std::string plain = decoded(request);
        if (plain.find("..") != std::string::npos || plain.find('\0') != std::string::npos) {
          EXPECT_EQ(served->path, "/index.html");
        }
      },
      {"/", "%2e", "%2E%2E", "..", "%00", "%", "%zz", ".html", "/index.html", "assets/",
       "index-abc.js", "?", "#", "\\"});
}

}  // namespace
}  // namespace kestrel::host
