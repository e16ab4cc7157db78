/*
 * Builds a question record from a stored row by joining its plain columns with the members of its
 * content `c`. Members that are missing or of the wrong type become null, an empty value or -1, so
 * a decoded record carries the same keys whatever the content held. Content text that is nested
 * too deeply or does not parse throws instead, and decodeQuestions lets that error through.
 */
#include "core/bank/question_codec.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/net/api_client.h"
#include "core/net/base_url.h"
#include "core/runtime/outside_json.h"

namespace kestrel::bank {

using json = nlohmann::json;

namespace {

// The server gives diagrams as paths on its own origin ("/images/x.svg"); the
// page's origin is the app's own scheme, where such a path finds nothing.
std::string imageAddress(const std::string& address) {
  // "/images/x.svg" gets the origin put in front; "//host/x.svg" names its own host and passes
  // unchanged, as do full addresses and a lone "/".
  const bool originPath = address.size() > 1 && address[0] == '/' && address[1] != '/';
  if (!originPath) return address;
  // Worked out on the first call that needs it, then kept for the life of the process.
  static const std::string origin = net::webOriginFor(net::configuredBaseUrl());
  return origin + address;
}

// A present, non-empty text member; anything else counts as absent.
const std::string* text(const json& content, const char* key) {
  // The pointer returned refers into `content`, so it is valid only while that object lives
  // unchanged.
  auto it = content.find(key);
  if (it == content.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return nullptr;
  }
  return &it->get_ref<const std::string&>();
}

json textOrNull(const json& content, const char* key) {
  const std::string* value = text(content, key);
  return value ? json(*value) : json(nullptr);
}

// `a` counts only as a whole number; 2.0 is as good as 2 (the content is JSON).
std::int64_t correctIndex(const json& content) {
  auto it = content.find("a");
  if (it == content.end()) return -1;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // 2.0 gives 2, while 2.5 gives -1. The 1e15 bound stays below 2^53, where doubles still hold
    // whole numbers exactly, and keeps the cast within range.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
      return static_cast<std::int64_t>(value);
    }
  }
  return -1;
}

json column(const json& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? json(nullptr) : *it;
}

}  // namespace

std::string svgDataAddress(std::string_view svg) {
  // Encoding matters because a raw "#", as in a colour like "#fff", would start a fragment and cut
  // the image short; it becomes %23.
  return "data:image/svg+xml;charset=utf-8," +
         net::percentEncode(svg, net::KeepSet::UnreservedAndMarks);
}

json decodeQuestion(const json& row) {
  // `at` throws when the row has no `c`, unlike the other columns, which fall back to null.
  const json& raw = row.at("c");
  json content = raw;
  if (raw.is_string()) {
    const std::string& text = raw.get_ref<const std::string&>();
    // The depth is checked on the raw text, before the parser builds any nested value from it.
    if (!runtime::jsonNestingWithin(text))
      throw std::runtime_error("A question's content nests too deeply");
    content = json::parse(text);
  }
  // Valid JSON that is not an object, such as 5 or [], decodes as a blank question: empty body, no
  // options, correctIndex -1.
  if (!content.is_object()) content = json::object();

  json image = nullptr;
  // An inline drawing wins over an address; an empty `s` counts as absent, so `i` is still tried.
  if (const std::string* svg = text(content, "s")) {
    image = svgDataAddress(*svg);
  } else if (const std::string* address = text(content, "i")) {
    image = imageAddress(*address);
  }
  auto options = content.find("o");
  const std::string* body = text(content, "b");

  return json{
      {"id", column(row, "id")},
      {"subject", column(row, "subject")},
      {"topic", column(row, "topic")},
      {"year", column(row, "year")},
      {"difficulty", column(row, "difficulty")},
      {"body", body ? *body : std::string()},
      {"passage", textOrNull(content, "p")},
      {"options", options != content.end() && options->is_array() ? *options : json::array()},
      {"correctIndex", correctIndex(content)},
      {"explanation", textOrNull(content, "e")},
      {"imagePath", image}};
}

json decodeQuestions(const json& rows) {
  json out = json::array();
  for (const auto& row : rows) out.push_back(decodeQuestion(row));
  return out;
}

}  // namespace kestrel::bank
