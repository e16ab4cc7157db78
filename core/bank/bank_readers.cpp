#include "core/bank/bank_readers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/runtime/outside_json.h"
#include "core/runtime/whole_number.h"

namespace kestrel::bank {

namespace {

// Counts, revisions and page sizes beyond this are not real: refusing them keeps
// every sum below the integer limit.
constexpr long long kMaxQuantity = 1LL << 53;

// A count, revision or page size: a whole number from 0 to kMaxQuantity, or
// nullopt for anything else (absent is `fallback`).
std::optional<long long> quantity(const json& obj, const char* key,
                                  std::optional<long long> fallback = std::nullopt) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_number()) return std::nullopt;
  if (it->is_number_float() && std::trunc(it->get<double>()) != it->get<double>())
    return std::nullopt;
  const auto value = runtime::wholeNumber(*it);
  if (!value || *value < 0 || *value > kMaxQuantity) return std::nullopt;
  return *value;
}

// A bank item as the values of its row, or nullopt when it must not be stored:
// no id, a subject other than the page's, numbers out of range, or content that
// would not decode (it would break every mock that drew the question).
std::optional<json> questionRow(const json& item, const std::string& subject) {
  if (!item.is_object()) return std::nullopt;
  auto id = item.find("id");
  if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
    return std::nullopt;
  if (auto it = item.find("subject"); it != item.end() && *it != subject) return std::nullopt;
  const auto v = quantity(item, "v", 1);
  const auto n = quantity(item, "n", 4);
  if (!v || !n) return std::nullopt;
  json content = contentText(item);
  // Decoding fails only on content nested too deeply or that is not JSON; the
  // same two checks, without building the question, refuse exactly that.
  const auto& text = content.get_ref<const std::string&>();
  if (!runtime::jsonNestingWithin(text) || !json::accept(text)) return std::nullopt;
  return json::array(
      {*id, subject, textOrNull(item, "topic"),
       item.contains("year") && item["year"].is_number() ? item["year"] : json(nullptr),
       textOrNull(item, "difficulty"), *v, *n, std::move(content)});
}

}  // namespace

json textOrNull(const json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? *it : json(nullptr);
}

json contentText(const json& item) {
  auto it = item.find("c");
  if (it == item.end()) return "{}";
  return it->is_string() ? *it : json(it->dump());
}

// Only a well-formed manifest may withdraw or re-download anything: read as
// empty, a missing or damaged subject list would delete the whole bank, and a
// missing count would download every subject again on every run.
namespace {

// The subject ids in the order `text` lists them, then any it does not list.
std::vector<std::string> subjectOrder(const Manifest& m, std::string_view text) {
  std::vector<std::string> order;
  order.reserve(m.subjects.size());
  auto listed = [&](const std::string& id) {
    return std::find(order.begin(), order.end(), id) != order.end();
  };
  if (!text.empty() && runtime::jsonNestingWithin(text)) {
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object()) {
      auto subjects = doc.find("subjects");
      if (subjects != doc.end() && subjects->is_object())
        for (const auto& [id, info] : subjects->items())
          if (m.subjects.count(id) && !listed(id)) order.push_back(id);
    }
  }
  for (const auto& entry : m.subjects)
    if (!listed(entry.first)) order.push_back(entry.first);
  return order;
}

}  // namespace

Manifest parseManifest(const json& reply, std::string_view text) {
  auto unreadable = [] { return std::runtime_error("The bank manifest could not be read"); };
  if (!reply.is_object()) throw unreadable();
  auto subjects = reply.find("subjects");
  if (subjects == reply.end() || !subjects->is_object() || subjects->empty()) throw unreadable();
  Manifest m;
  for (const auto& [subject, info] : subjects->items()) {
    if (subject.empty() || !info.is_object()) throw unreadable();
    const auto count = quantity(info, "count");
    const auto version = quantity(info, "version", 0);
    if (!count || !version) throw unreadable();
    m.subjects[subject] = {*count, *version};
  }
  const auto pageSize = quantity(reply, "page_size", 0);
  if (!pageSize) throw unreadable();
  m.pageSize = *pageSize;
  if (auto it = reply.find("library"); it != reply.end()) m.library = *it;
  m.order = subjectOrder(m, text);
  return m;
}

bool markerSet(const json& marker) {
  if (marker.is_null() || marker == false) return false;
  if (marker.is_number() && marker.get<double>() == 0) return false;
  return true;
}

QuestionPage readQuestionPage(const json& reply, const std::string& subject) {
  QuestionPage page;
  if (!reply.is_object()) return page;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return page;
  page.itemCount = static_cast<long long>(data->size());
  page.rows.reserve(data->size());
  for (const auto& item : *data) {
    std::optional<json> row = questionRow(item, subject);
    if (row)
      page.rows.push_back(std::move(*row));
    else
      ++page.skipped;
  }
  auto more = reply.find("has_more");
  page.hasMore = more != reply.end() && *more == true;
  return page;
}

QuestionPage readQuestionPageText(std::string_view text, const std::string& subject) {
  return readQuestionPage(runtime::parseOutsideJson(text), subject);
}

}  // namespace kestrel::bank
