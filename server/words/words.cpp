#include "words/words.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>

#include "common/clock.h"

namespace devserver {

using json = nlohmann::json;

int64_t studyDayAt(int64_t ms) {
  std::time_t secs = std::time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm local{};
  localtime_r(&secs, &local);
  using namespace std::chrono;
  year_month_day ymd{year(local.tm_year + 1900), month(unsigned(local.tm_mon + 1)),
                     day(unsigned(local.tm_mday))};
  return sys_days(ymd).time_since_epoch().count();
}

std::string studyDateText(int64_t day) {
  return isoUtc(day * 86400000).substr(0, 10);
}

namespace {

bool isText(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool isTextList(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_array()) return false;
  for (const auto& v : *it)
    if (!v.is_string()) return false;
  return true;
}

bool isWordRecord(const json& w) {
  return w.is_object() && isText(w, "id") && isText(w, "word") && isText(w, "pos") &&
         isText(w, "meaning") && isTextList(w, "synonyms") && isTextList(w, "antonyms") &&
         isTextList(w, "examples");
}

}  // namespace

void Words::load(const std::filesystem::path& file, std::vector<std::string>& warnings) {
  std::ifstream in(file);
  if (!in) return;
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    warnings.push_back(file.string() + ": not a JSON object");
    return;
  }
  for (const auto& w : doc.value("words", json::array())) {
    if (!isWordRecord(w)) {
      warnings.push_back("words.json: skipped a word without the agreed fields");
      continue;
    }
    addWord(w);
  }
  for (const auto& p : doc.value("pool", json::array())) {
    if (!p.is_object() || !isText(p, "w") || !isText(p, "pos")) {
      warnings.push_back("words.json: skipped a pool entry without `w` and `pos`");
      continue;
    }
    addPoolWord(p["w"], p["pos"]);
  }
}

void Words::addWord(json record) {
  std::unique_lock lock(mutex_);
  std::string id = record["id"];
  if (index_.count(id)) return;
  index_[id] = words_.size();
  words_.push_back(std::move(record));
}

void Words::addPoolWord(const std::string& word, const std::string& pos) {
  std::unique_lock lock(mutex_);
  pool_.push_back({{"w", word}, {"pos", pos}});
}

json Words::wordsOf(int64_t day) const {
  std::shared_lock lock(mutex_);
  json out = json::array();
  const int64_t sets = int64_t(words_.size()) / kPerDay;
  if (sets == 0) return out;
  const int64_t set = ((day % sets) + sets) % sets;
  for (int64_t i = 0; i < kPerDay; ++i) out.push_back(words_[size_t(set * kPerDay + i)]);
  return out;
}

json Words::drills(int64_t today) const {
  json out = json::array();
  for (int64_t back = 0; back < kOfferedDays; ++back) {
    json words = wordsOf(today - back);
    if (words.empty()) break;
    out.push_back({{"date", studyDateText(today - back)}, {"words", std::move(words)}});
  }
  return out;
}

json Words::pool() const {
  std::shared_lock lock(mutex_);
  return pool_;
}

std::optional<json> Words::word(const std::string& id) const {
  std::shared_lock lock(mutex_);
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return words_[it->second];
}

}  // namespace devserver
