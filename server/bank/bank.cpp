#include "bank/bank.h"

#include <algorithm>
#include <fstream>
#include <mutex>

namespace devserver {

const std::vector<std::string>& subjectIds() {
  static const std::vector<std::string> kIds = {
      "english",   "mathematics", "physics",    "chemistry",  "biology",
      "economics", "government",  "literature", "commerce",   "accounting",
      "geography", "crs",         "irs",        "agriculture"};
  return kIds;
}

bool isSubjectId(const std::string& id) {
  const auto& ids = subjectIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

namespace {

std::optional<json> readJson(const std::filesystem::path& file,
                             std::vector<std::string>& warnings) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded()) {
    warnings.push_back(file.string() + ": not valid JSON");
    return std::nullopt;
  }
  return doc;
}

bool isText(const json& obj, const char* key) {
  return obj.contains(key) && obj[key].is_string() &&
         !obj[key].get_ref<const std::string&>().empty();
}

std::optional<BankItem> toBankItem(const json& raw) {
  if (!raw.is_object() || !isText(raw, "id") || !isText(raw, "subject") || !raw.contains("c") ||
      !raw["c"].is_object())
    return std::nullopt;
  BankItem item;
  item.id = raw["id"];
  item.subject = raw["subject"];
  if (!isSubjectId(item.subject)) return std::nullopt;
  if (isText(raw, "topic")) item.topic = raw["topic"];
  if (raw.contains("year") && raw["year"].is_number_integer()) item.year = raw["year"].get<int>();
  if (isText(raw, "difficulty")) item.difficulty = raw["difficulty"].get<std::string>();
  item.c = raw["c"];
  return item;
}

}  // namespace

void Bank::load(const std::filesystem::path& dir, std::vector<std::string>& warnings) {
  std::error_code ec;
  for (const auto& subject : subjectIds()) {
    auto doc = readJson(dir / "questions" / (subject + ".json"), warnings);
    if (!doc) continue;
    if (!doc->is_array()) {
      warnings.push_back(subject + ".json: not a list");
      continue;
    }
    for (const auto& raw : *doc) {
      auto item = toBankItem(raw);
      if (!item || item->subject != subject) {
        warnings.push_back(subject + ".json: skipped an item without the agreed fields");
        continue;
      }
      addQuestion(std::move(*item));
    }
  }
  auto lib = readJson(dir / "library.json", warnings);
  if (lib && lib->is_array()) {
    for (const auto& raw : *lib) {
      if (!raw.is_object() || !isText(raw, "id") || !isText(raw, "type") || !isText(raw, "title") ||
          !raw.contains("c") || !raw["c"].is_object()) {
        warnings.push_back("library.json: skipped an item without the agreed fields");
        continue;
      }
      addLibraryItem({raw["id"], raw["type"], isText(raw, "subject") ? raw["subject"] : json(""),
                      raw["title"], 1, raw["c"]});
    }
  }
}

void Bank::reindex(const std::string& subject) {
  auto& items = subjects_[subject];
  std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.id < b.id; });
  for (size_t i = 0; i < items.size(); ++i) index_[items[i].id] = {subject, i};
}

void Bank::cacheRow(const BankItem& item) {
  json row = {{"id", item.id},
              {"subject", item.subject},
              {"v", item.v},
              {"n", 4},
              {"c", item.c.dump(-1, ' ', false, json::error_handler_t::replace)}};
  if (!item.topic.empty()) row["topic"] = item.topic;
  if (item.year) row["year"] = *item.year;
  if (item.difficulty) row["difficulty"] = *item.difficulty;
  rowText_[item.id] = row.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Bank::addQuestion(BankItem item) {
  std::unique_lock lock(mutex_);
  if (index_.count(item.id)) return;  // first one wins; ids are unique in the bank
  cacheRow(item);
  std::string subject = item.subject;
  subjects_[subject].push_back(std::move(item));
  reindex(subject);
}

void Bank::addLibraryItem(LibraryItem item) {
  std::unique_lock lock(mutex_);
  library_.push_back(std::move(item));
  libraryVersion_ = std::max(libraryVersion_, 1);
}

void Bank::addSynthetic(int count) {
  const auto& ids = subjectIds();
  std::unique_lock lock(mutex_);
  for (int n = 0; n < count; ++n) {
    const std::string& subject = ids[size_t(n) % ids.size()];
    BankItem item;
    char id[48];
    std::snprintf(id, sizeof id, "syn-%s-%06d", subject.c_str(), n);
    item.id = id;
    item.subject = subject;
    item.topic = "synthetic";
    int a = n % 7, b = n % 11 + 1;
    item.c = {
        {"b", "Synthetic question " + std::to_string(n) + ": what is " + std::to_string(a) + " + " +
                  std::to_string(b) + "?"},
        {"o",
         {std::to_string(a + b), std::to_string(a + b + 1), std::to_string(a + b + 2),
          std::to_string(a + b + 3)}},
        {"a", 0},
        {"e", std::to_string(a) + " + " + std::to_string(b) + " = " + std::to_string(a + b) + "."}};
    if (index_.count(item.id) || rowText_.count(item.id)) continue;
    cacheRow(item);
    subjects_[subject].push_back(std::move(item));
  }
  for (const auto& subject : ids) reindex(subject);
}

json Bank::manifest() const {
  std::shared_lock lock(mutex_);
  json subjects = json::object();
  for (const auto& [subject, items] : subjects_) {
    if (items.empty()) continue;
    int version = 1;
    for (const auto& item : items) version = std::max(version, item.v);
    subjects[subject] = {{"count", items.size()}, {"version", version}};
  }
  return {{"subjects", subjects},
          {"page_size", kPageSize},
          {"library", library_.empty() ? json(false) : json(libraryVersion_)}};
}

std::string Bank::pageText(const std::string& subject, int page, int since) const {
  std::shared_lock lock(mutex_);
  std::string out = "{\"data\":[";
  bool more = false;
  auto it = subjects_.find(subject);
  if (it != subjects_.end()) {
    const auto& items = it->second;
    const size_t skip = size_t(page - 1) * kPageSize;
    size_t taken = 0;
    auto append = [&](const BankItem& item) {
      if (taken++ > 0) out += ',';
      out += rowText_.at(item.id);
    };
    if (since <= 0) {
      // Every revision is at least 1: the page is a plain range of the sorted items.
      for (size_t i = skip; i < items.size() && taken < size_t(kPageSize); ++i) append(items[i]);
      more = items.size() > skip + size_t(kPageSize);
    } else {
      // Changes since a revision are few; they are found by a pass over the subject.
      size_t seen = 0;
      for (const auto& item : items) {
        if (item.v <= since || seen++ < skip) continue;
        if (taken == size_t(kPageSize)) {
          more = true;
          break;
        }
        append(item);
      }
    }
  }
  out += "],\"has_more\":";
  out += more ? "true" : "false";
  out += ",\"page\":" + std::to_string(page) + ",\"page_size\":" + std::to_string(kPageSize) + "}";
  return out;
}

json Bank::page(const std::string& subject, int page, int since) const {
  return json::parse(pageText(subject, page, since));
}

json Bank::library() const {
  std::shared_lock lock(mutex_);
  json data = json::array();
  for (const auto& item : library_) {
    json row = {{"id", item.id},
                {"type", item.type},
                {"title", item.title},
                {"version", item.version},
                {"c", item.c.dump()}};
    if (!item.subject.empty()) row["subject"] = item.subject;
    data.push_back(std::move(row));
  }
  return {{"data", data}};
}

std::optional<int> Bank::answerOf(const std::string& id) const {
  std::shared_lock lock(mutex_);
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  const auto& c = subjects_.at(it->second.first)[it->second.second].c;
  if (!c.contains("a") || !c["a"].is_number_integer()) return std::nullopt;
  return c["a"].get<int>();
}

bool Bank::hasQuestion(const std::string& id) const {
  std::shared_lock lock(mutex_);
  return index_.count(id) > 0;
}

std::optional<BankItem> Bank::question(const std::string& id) const {
  std::shared_lock lock(mutex_);
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return subjects_.at(it->second.first)[it->second.second];
}

json Bank::publishRevision(const std::string& subject, int count) {
  std::unique_lock lock(mutex_);
  auto it = subjects_.find(subject);
  if (it == subjects_.end() || it->second.empty()) return nullptr;
  int version = 1;
  for (const auto& item : it->second) version = std::max(version, item.v);
  ++version;
  json changed = json::array();
  for (auto& item : it->second) {
    if (int(changed.size()) >= count) break;
    item.v = version;
    std::string e = item.c.value("e", "");
    item.c["e"] =
        e + (e.empty() ? "" : " ") + "(Revised in revision " + std::to_string(version) + ".)";
    cacheRow(item);
    changed.push_back(item.id);
  }
  return {{"subject", subject}, {"version", version}, {"changed", changed}};
}

}  // namespace devserver
