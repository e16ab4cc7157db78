// The "progress" store: accuracy by subject and topic, the day streak, XP and
// level, badges, recent scores and the weak and strong topics. It merges what
// the server last reported with what happened on this device and has not been
// accepted by the server yet, so the figures are right offline and never drop
// when a sync catches up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {
class Timers;
class Clock;
class CommandTable;
class StateNotifier;
}  // namespace kestrel::runtime

namespace kestrel::store {
class Database;
}

namespace kestrel::progress {

using json = nlohmann::json;

// Answers a topic needs before it can be judged, and the weak line in percent.
inline constexpr int WEAK_MIN_ATTEMPTS = 5;
inline constexpr int WEAK_THRESHOLD = 55;
inline constexpr int kStrongThreshold = 80;
inline constexpr int kXpPerLevel = 500;
inline constexpr std::size_t kMaxWeakTopics = 6;
inline constexpr std::size_t kMaxStrongTopics = 4;
inline constexpr int kRecentSessions = 14;

// Rounded percentage, halves up; 0 when nothing was attempted.
std::int64_t percent(std::int64_t correct, std::int64_t attempted);

struct TopicFigure {
  std::string subject;
  std::string topic;
  std::int64_t attempted = 0;
  std::int64_t correct = 0;
  std::int64_t pct = 0;
};

// Topics judged weak: enough answers and below the weak line, lowest first (ties
// keep their order), at most six. Strong: enough answers and 80 % or more,
// highest first, at most four.
std::vector<TopicFigure> weakTopics(const std::vector<TopicFigure>& topics);
std::vector<TopicFigure> strongTopics(const std::vector<TopicFigure>& topics);

// The `progress` record of the account as last received, or null.
using ServerProgress = std::function<json()>;

// What the progress store works with.
struct ProgressDeps {
  store::Database& database;
  runtime::StateNotifier& state;
  const runtime::Clock& clock;
  ServerProgress serverProgress;
};

class ProgressStore {
 public:
  static constexpr const char* kTarget = "progress";

  explicit ProgressStore(ProgressDeps deps);
  ProgressStore(const ProgressStore&) = delete;
  ProgressStore& operator=(const ProgressStore&) = delete;

  // Target "progress": refresh, dailyLog {days?}. The snapshot carries
  // every value below under the same names, plus the local state
  // (studyDates, localStreak, unsentXp, localSessions) and the study calendar
  // (today, thisWeek Sunday first, lastSevenDays ending today), sent again at
  // every turn of the local day.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // Recomputes the local state from the database; keeps it while none is open.
  void refresh();
  // {studyDate: {questions, correct}} for the days with answers from `days` x 24 h
  // ago up to today; empty while no database is open.
  json dailyLog(int days = 21);
  void reset();
  // The account store received a new account: the merged values changed.
  void serverProgressChanged();
  // Sends the snapshot again at every turn of the local day, so the streak and
  // "studied today" never go stale across midnight. Runs until the loop stops.
  boost::asio::awaitable<void> followDayTurns(runtime::Timers& timers);

  int streak() const;
  std::int64_t xp() const;
  std::int64_t level() const;
  std::int64_t xpToNextLevel() const;
  json badges() const;
  std::int64_t streakShields() const;
  json subjectAccuracy() const;
  const std::vector<TopicFigure>& topicStats() const { return topics_; }
  std::int64_t totalAttempted() const;
  std::int64_t totalCorrect() const;
  std::int64_t totalSessionsCompleted() const;
  json weeklyScores() const;
  bool studiedToday() const;
  std::int64_t unsentXp() const { return unsentXp_; }

 private:
  struct SubjectFigure {
    std::int64_t attempted = 0;
    std::int64_t correct = 0;
  };

  json server() const;
  std::int64_t readUnsentXp();

  store::Database& database_;
  runtime::StateNotifier& state_;
  const runtime::Clock& clock_;
  ServerProgress serverProgress_;

  std::map<std::string, SubjectFigure> subjects_;
  std::vector<TopicFigure> topics_;
  std::vector<std::string> studyDates_;
  std::int64_t unsentXp_ = 0;
  std::int64_t localSessions_ = 0;
  json recentSessions_ = json::array();  // oldest first
};

}  // namespace kestrel::progress
