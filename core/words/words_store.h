// The "words" store: the daily Word Drill. It keeps the server's feed of the
// day's five words (and the earlier days still offered), the student's own
// spaced-repetition schedule in the local database, and the state of each
// day's drill (cards read, quiz done). A finished quiz moves the words' boxes,
// records the drill and queues it for the server in one transaction, so the
// schedule and what the server will learn never disagree, offline included.
//
// The snapshot stays small: the day's words, the catch-up days with their
// headwords, the counters and the drill rows. Word lists (the word bank, the
// due words) and quizzes are answered by operations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/hook_list.h"
#include "core/runtime/single_flight.h"
#include "core/runtime/validity.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
class StateNotifier;
}  // namespace kestrel::runtime
namespace kestrel::store {
class Database;
}
namespace kestrel::net {
class ApiClient;
class Outbox;
}  // namespace kestrel::net
namespace kestrel::progress {
class ProgressStore;
}

namespace kestrel::words {

using json = nlohmann::json;

inline constexpr const char* kFeedMetaKey = "words.feed";
// Word rows are written in batches of this many statements.
inline constexpr std::size_t kWordBatch = 200;

struct WordsDeps {
  boost::asio::any_io_executor executor;
  runtime::StateNotifier& state;
  const runtime::Clock& clock;
  store::Database& database;
  net::ApiClient& api;
  net::Outbox& outbox;
  progress::ProgressStore& progress;
};

// What a finished quiz earned.
struct FinishResult {
  std::int64_t xp = 0;
  int streak = 0;
  std::int64_t dueTomorrow = 0;
};

class WordsStore {
 public:
  static constexpr const char* kTarget = "words";

  // Registers the "words" outbox kind: the area owns its item.
  explicit WordsStore(WordsDeps deps);
  WordsStore(const WordsStore&) = delete;
  WordsStore& operator=(const WordsStore&) = delete;

  // Target "words". Ops: load {remote?}; refresh; wordsFor {date};
  // dueWords {limit?, excluded?}; myWords (JSON text); knownSample {limit?}; practiceSet
  // {limit?}; markLearned {date}; finish {date?, results, correct, total};
  // isDone {date}; result {date}; buildDrill {words,
  // reviewWords?, known?, pool?, seed}; buildReview {words, known?, pool?,
  // seed}; scheduleNext {schedule?, right, today?}; highlightParts {sentence,
  // word}. A missing pool is the feed's pool. Every word record carries its
  // mastery level, so the page never asks for one on its own.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // Heard when a finished drill was queued for the server (the composition
  // root starts a delivery pass without waiting for it).
  runtime::HookList<> onQueued{"words"};

  // Nothing while no database is open. Reads the stored feed when memory has
  // none, reloads the local rows, then downloads the feed when `remote`.
  boost::asio::awaitable<void> load(bool remote = true);
  // Downloads the feed (and the student's words when the server holds more);
  // single flight. Failures land in the state (disabled, error), never thrown.
  boost::asio::awaitable<void> refresh();
  void refreshLocal();

  json wordsFor(const std::string& date);
  json dueWords(std::int64_t limit = 5, const std::optional<std::string>& excluded = {});
  // The word bank as the JSON text of its list, ready for the page: it can
  // hold thousands of words, and building them as objects only to write them
  // out again would cost several times the query.
  std::string myWords();
  json knownSample(std::int64_t limit = 40);
  json practiceSet(std::int64_t limit = 10);
  void markLearned(const std::string& date);
  // `date` null for a review drill; `results` maps word id to answered right.
  // Throws (and writes nothing) when the transaction fails.
  FinishResult finish(const std::optional<std::string>& date,
                      const std::map<std::string, bool>& results, std::int64_t correct,
                      std::int64_t total);
  void reset();

  // Derived values.
  json result(const std::string& date) const;
  bool isDone(const std::string& date) const;
  json drills() const;
  json pool() const;
  json todayWords() const;
  std::string todayStatus() const;
  std::vector<std::string> catchUp() const;
  std::vector<std::string> pastDone() const;
  int drillStreak() const;
  std::int64_t drilledToday() const;

  const std::string& today() const { return today_; }
  std::int64_t learnedCount() const { return learnedCount_; }
  std::int64_t dueCount() const { return dueCount_; }
  bool disabled() const { return disabled_; }
  bool loading() const { return loading_; }
  const json& feed() const { return feed_; }

 private:
  boost::asio::awaitable<void> download();
  boost::asio::awaitable<void> downloadMine(const runtime::Ticket& owner);
  void storeWords(const json& records, const std::optional<std::string>& date);
  json feedWordsOf(const std::string& date) const;
  std::vector<std::string> feedDates() const;
  const json* localRow(const std::string& date) const;
  void changed();

  WordsDeps deps_;
  json feed_;  // null until a feed was downloaded or read from the database
  std::map<std::string, json> local_;
  std::int64_t learnedCount_ = 0;
  std::int64_t dueCount_ = 0;
  bool loading_ = false;
  bool disabled_ = false;
  std::optional<std::string> error_;
  std::string today_;
  runtime::SingleFlight<void> feeds_;
  // Sign-out resets the store: a download that ends afterwards changes nothing.
  runtime::Validity generation_;
};

}  // namespace kestrel::words
