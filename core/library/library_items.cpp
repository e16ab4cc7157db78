#include "core/library/library_items.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "core/runtime/outside_json.h"

namespace kestrel::library {

namespace {

// A text field, or the empty text.
std::string text(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A label that may have been written as a number ("1789" or 1789).
std::string label(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 1e15) {
      return std::to_string(static_cast<long long>(value));
    }
  }
  return {};
}

json nullableText(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() && !it->get_ref<const std::string&>().empty()
             ? *it
             : json(nullptr);
}

json texts(const json& record, const char* key) {
  json out = json::array();
  auto it = record.find(key);
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& entry : *it) {
    if (entry.is_string() && !entry.get_ref<const std::string&>().empty()) out.push_back(entry);
  }
  return out;
}

// The entries of a list of records, each cut to `fields` (texts). An entry is
// kept only when it is an object and one of its `named` fields, the ones its
// row is labelled with, has something to show.
json records(const json& record, const char* key, std::initializer_list<const char*> named,
             std::initializer_list<const char*> fields) {
  json out = json::array();
  auto it = record.find(key);
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    json kept = json::object();
    for (const char* field : fields) kept[field] = label(entry, field);
    bool shown = false;
    for (const char* field : named)
      shown = shown || !kept[field].get_ref<const std::string&>().empty();
    if (shown) out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace

json parseContent(std::string_view text) {
  if (!runtime::jsonNestingWithin(text)) throw std::runtime_error("content nests too deeply");
  json content = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (content.is_discarded()) throw std::runtime_error("content is not JSON");
  if (!content.is_object()) throw std::runtime_error("content is not an object");
  return content;
}

json novelGuide(const json& content) {
  return {
      {"title", text(content, "title")},
      {"author", text(content, "author")},
      {"genre", text(content, "genre")},
      {"year", label(content, "year")},
      {"synopsis", text(content, "synopsis")},
      {"examTips", texts(content, "examTips")},
      {"themes", records(content, "themes", {"title"}, {"title", "body"})},
      {"characters", records(content, "characters", {"name"}, {"name", "role", "description"})},
      {"chapters",
       records(content, "chapters", {"number", "title"}, {"number", "title", "summary"})},
      {"literaryDevices", records(content, "literaryDevices", {"device"}, {"device", "example"})},
  };
}

json classNote(const std::string& id, const std::string& rowTitle, const json& content) {
  std::string title = text(content, "title");
  if (title.empty()) title = rowTitle;
  return {
      {"id", id},
      {"title", std::move(title)},
      {"body", text(content, "body")},
      {"keyPoints", texts(content, "keyPoints")},
      {"examTip", nullableText(content, "examTip")},
      {"topic", nullableText(content, "topic")},
  };
}

}  // namespace kestrel::library
