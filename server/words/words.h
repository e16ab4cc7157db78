// The word drill's content, loaded from words.json, and the server's study
// calendar. The days cycle through the finite sample, so every date has words.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace devserver {

// The study day (days since the epoch) of a moment in this machine's time zone.
// The dev server runs beside the app, so its calendar is the student's calendar.
int64_t studyDayAt(int64_t ms);
std::string studyDateText(int64_t day);

// The word drill's content: word records in publishing order, five a day, and
// the pool of extra words used only as wrong options.
class Words {
 public:
  static constexpr int kPerDay = 5;
  static constexpr int kOfferedDays = 7;  // today and the six days before

  // Reads {"words": [...], "pool": [...]}; records without the agreed fields are
  // skipped and reported in `warnings`.
  void load(const std::filesystem::path& file, std::vector<std::string>& warnings);
  void addWord(nlohmann::json record);  // returns silently when the id is taken
  void addPoolWord(const std::string& word, const std::string& pos);

  // The words published for a day. The sample content is finite, so the days
  // cycle through it; a date always shows the same five words.
  nlohmann::json wordsOf(int64_t day) const;
  // {date, words} for `today` and the days before it, newest first.
  nlohmann::json drills(int64_t today) const;
  nlohmann::json pool() const;
  std::optional<nlohmann::json> word(const std::string& id) const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }

 private:
  mutable std::shared_mutex mutex_;
  std::vector<nlohmann::json> words_;
  std::unordered_map<std::string, size_t> index_;
  nlohmann::json pool_ = nlohmann::json::array();
  std::atomic<bool> enabled_{true};
};

}  // namespace devserver
