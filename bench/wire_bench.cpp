// Bytes on the wire for one bank page of 200 questions, gzip-compressed (as the
// client asks for) against uncompressed, and the client's cost to decode it
// against copying the plain page. The page is built from the sample bank in
// the server's reply format (content as JSON text).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/gzip.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string gzipOf(const std::string& raw) {
  z_stream s{};
  if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&s, raw.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  s.avail_in = static_cast<uInt>(raw.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path data = argc > 1 ? argv[1] : "server/data";
  std::vector<json> items;
  for (const auto& entry : fs::directory_iterator(data / "questions")) {
    std::ifstream in(entry.path());
    for (auto& q : json::parse(in)) {
      q["c"] = q["c"].dump();  // the bank sends content as JSON text
      q["v"] = 1;
      q["n"] = 4;
      items.push_back(std::move(q));
    }
  }
  std::sort(items.begin(), items.end(),
            [](const json& a, const json& b) { return a["id"] < b["id"]; });
  if (items.empty()) throw std::runtime_error("no sample questions under " + data.string());
  json page = {{"data", json::array()}, {"has_more", true}};
  for (std::size_t i = 0; i < 200; ++i) page["data"].push_back(items[i % items.size()]);
  const std::string plain = page.dump();
  const std::string packed = gzipOf(plain);

  using Clock = std::chrono::steady_clock;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> decode, copy;
  std::size_t sink = 0;
  for (int run = 0; run < 201; ++run) {
    auto t0 = Clock::now();
    auto unpacked = kestrel::net::gunzip(packed, 64u << 20);
    auto t1 = Clock::now();
    std::string copied(plain);
    auto t2 = Clock::now();
    sink += (unpacked ? unpacked->size() : 0) + copied.size();
    decode.push_back(std::chrono::duration<double>(t1 - t0).count());
    copy.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  std::printf("bank page of 200 questions: %zu bytes plain, %zu bytes gzip\n", plain.size(),
              packed.size());
  std::printf("  bytes on the wire, gzip / plain = %.2f\n",
              static_cast<double>(packed.size()) / static_cast<double>(plain.size()));
  std::printf("  client decode cost, gunzip / plain copy = %.1f (%zu)\n",
              median(decode) / median(copy), sink % 7);
  return 0;
}
