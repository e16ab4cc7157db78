#include "core/progress/progress_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <boost/asio/awaitable.hpp>

#include "core/progress/study_date.h"
#include "core/runtime/args.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"
#include "core/runtime/whole_number.h"
#include "core/store/database.h"

namespace kestrel::progress {

namespace {

std::int64_t integer(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float() && std::isfinite(value.get<double>())) {
    return runtime::clampToInt64(std::floor(value.get<double>()));
  }
  return 0;
}

std::int64_t member(const json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it == object.end() ? 0 : integer(*it);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

json topicJson(const TopicFigure& t) {
  return {{"subject", t.subject},
          {"topic", t.topic},
          {"attempted", t.attempted},
          {"correct", t.correct},
          {"pct", t.pct}};
}

}  // namespace

std::int64_t percent(std::int64_t correct, std::int64_t attempted) {
  if (attempted <= 0) return 0;
  return floorDiv(200 * correct + attempted, 2 * attempted);
}

std::vector<TopicFigure> weakTopics(const std::vector<TopicFigure>& topics) {
  std::vector<TopicFigure> out;
  std::copy_if(topics.begin(), topics.end(), std::back_inserter(out), [](const TopicFigure& t) {
    return t.attempted >= WEAK_MIN_ATTEMPTS && t.pct < WEAK_THRESHOLD;
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const TopicFigure& a, const TopicFigure& b) { return a.pct < b.pct; });
  if (out.size() > kMaxWeakTopics) out.resize(kMaxWeakTopics);
  return out;
}

std::vector<TopicFigure> strongTopics(const std::vector<TopicFigure>& topics) {
  std::vector<TopicFigure> out;
  std::copy_if(topics.begin(), topics.end(), std::back_inserter(out), [](const TopicFigure& t) {
    return t.attempted >= WEAK_MIN_ATTEMPTS && t.pct >= kStrongThreshold;
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const TopicFigure& a, const TopicFigure& b) { return a.pct > b.pct; });
  if (out.size() > kMaxStrongTopics) out.resize(kMaxStrongTopics);
  return out;
}

ProgressStore::ProgressStore(ProgressDeps deps)
    : database_(deps.database),
      state_(deps.state),
      clock_(deps.clock),
      serverProgress_(std::move(deps.serverProgress)) {}

void ProgressStore::registerOperations(runtime::CommandTable& table) {
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("refresh", [this] { refresh(); })
      .op("dailyLog", [this](const json& args) {
        const auto days = runtime::optionalCount(args, "days").value_or(21);
        if (days > 100000)
          throw std::invalid_argument(
              "Missing or invalid argument \"days\": expected at most 100000");
        return dailyLog(static_cast<int>(days));
      });
}

json ProgressStore::server() const {
  json progress = serverProgress_ ? serverProgress_() : json(nullptr);
  return progress.is_object() ? progress : json::object();
}

void ProgressStore::refresh() {
  if (!database_.isOpen()) return;
  // One pass over the answers gives both the subject and the topic figures.
  // a_topic covers (subject, topic, correct): the groups come out of the index
  // in order, with no sort and no visit to the rows. Ordered by subject, then
  // topic: equal percentages keep this order in the weak and strong lists.
  std::map<std::string, SubjectFigure> subjects;
  std::vector<TopicFigure> topics;
  for (const auto& row :
       database_.all("SELECT subject, topic, COUNT(*) AS attempted, TOTAL(correct) AS correct"
                     " FROM attempts GROUP BY subject, topic ORDER BY subject, topic")) {
    const std::int64_t attempted = integer(row["attempted"]);
    const std::int64_t correct = integer(row["correct"]);
    auto& subject = subjects[row["subject"].get<std::string>()];
    subject.attempted += attempted;
    subject.correct += correct;
    if (!row["topic"].is_string()) continue;
    TopicFigure t{row["subject"].get<std::string>(), row["topic"].get<std::string>(), attempted,
                  correct, 0};
    t.pct = percent(t.correct, t.attempted);
    topics.push_back(std::move(t));
  }
  std::vector<std::string> dates;
  for (const auto& row : database_.all(
           "SELECT study_date AS d FROM sessions WHERE status = 'submitted' AND study_date IS NOT"
           " NULL UNION SELECT study_date FROM word_drills WHERE status = 'done' AND study_date"
           " IS NOT NULL ORDER BY d")) {
    if (row["d"].is_string()) dates.push_back(row["d"].get<std::string>());
  }
  const std::int64_t unsent = readUnsentXp();
  const json sessions =
      database_.get("SELECT COUNT(*) AS n FROM sessions WHERE status = 'submitted'");
  json recent = database_.all(
      "SELECT id, type, study_date, correct, total FROM sessions WHERE status = 'submitted'"
      " ORDER BY submitted_at DESC, rowid DESC LIMIT ?",
      json::array({kRecentSessions}));
  std::reverse(recent.begin(), recent.end());

  subjects_ = std::move(subjects);
  topics_ = std::move(topics);
  studyDates_ = std::move(dates);
  unsentXp_ = unsent;
  localSessions_ = integer(sessions["n"]);
  recentSessions_ = std::move(recent);
  state_.changed(kTarget);
}

json ProgressStore::dailyLog(int days) {
  json log = json::object();
  if (!database_.isOpen()) return log;
  const auto from = clock_.now() - std::chrono::milliseconds(std::int64_t{days} * 86'400'000);
  for (const auto& row : database_.all(
           "SELECT study_date, COUNT(*) AS questions, TOTAL(correct) AS correct FROM attempts"
           " WHERE study_date >= ? GROUP BY study_date ORDER BY study_date",
           json::array({studyDate(clock_, from)}))) {
    log[row["study_date"].get<std::string>()] = {{"questions", integer(row["questions"])},
                                                 {"correct", integer(row["correct"])}};
  }
  return log;
}

void ProgressStore::reset() {
  subjects_.clear();
  topics_.clear();
  studyDates_.clear();
  unsentXp_ = 0;
  localSessions_ = 0;
  recentSessions_ = json::array();
  state_.changed(kTarget);
}

boost::asio::awaitable<void> ProgressStore::followDayTurns(runtime::Timers& timers) {
  using namespace std::chrono;
  for (;;) {
    // Worked out afresh each day: the zone's offset may change in between.
    const auto now = clock_.now();
    const auto offset = clock_.utcOffset(now);
    const auto nextLocalMidnight = floor<days>(now + offset) + days{1} - offset;
    co_await timers.sleep(ceil<milliseconds>(nextLocalMidnight - now));
    state_.changed(kTarget);
  }
}

// Accepted work is already in the server's XP; refused work counts nowhere.
std::int64_t ProgressStore::readUnsentXp() {
  const json unsent = database_.get(
      "SELECT (SELECT TOTAL(xp) FROM sessions WHERE status = 'submitted' AND synced = 0) +"
      " (SELECT TOTAL(xp) FROM word_drills WHERE status = 'done' AND synced = 0) AS xp");
  return integer(unsent["xp"]);
}

void ProgressStore::serverProgressChanged() {
  // A delivery marks its work accepted before the fresh account arrives: the
  // unsent XP must drop in the same moment the server's XP rises, or both
  // would count the same work until the next refresh.
  if (database_.isOpen()) {
    try {
      unsentXp_ = readUnsentXp();
    } catch (const std::exception& e) {
      runtime::logLine("progress", std::string("could not read the unsent XP: ") + e.what());
    }
  }
  state_.changed(kTarget);
}

int ProgressStore::streak() const {
  const int local = streakLength(clock_, studyDates_);
  const json progress = server();
  int remote = 0;
  // The server's streak is still alive only if its last day is today or the
  // day of the moment 24 hours ago.
  if (auto last = progress.find("last_study_date"); last != progress.end() && last->is_string()) {
    const auto now = clock_.now();
    const auto& day = last->get_ref<const std::string&>();
    if (day == studyDate(clock_, now) || day == studyDate(clock_, now - std::chrono::hours(24))) {
      remote = static_cast<int>(member(progress, "streak"));
    }
  }
  return std::max(local, remote);
}

std::int64_t ProgressStore::xp() const {
  return member(server(), "xp") + unsentXp_;
}

std::int64_t ProgressStore::level() const {
  return floorDiv(xp(), kXpPerLevel) + 1;
}

std::int64_t ProgressStore::xpToNextLevel() const {
  return kXpPerLevel - (xp() - floorDiv(xp(), kXpPerLevel) * kXpPerLevel);
}

json ProgressStore::badges() const {
  const json progress = server();
  auto it = progress.find("badges");
  return it != progress.end() && it->is_array() ? *it : json::array();
}

std::int64_t ProgressStore::streakShields() const {
  return member(server(), "shields");
}

json ProgressStore::subjectAccuracy() const {
  json out = json::object();
  for (const auto& [subject, f] : subjects_) out[subject] = percent(f.correct, f.attempted);
  return out;
}

std::int64_t ProgressStore::totalAttempted() const {
  std::int64_t total = 0;
  for (const auto& [subject, f] : subjects_) total += f.attempted;
  return total;
}

std::int64_t ProgressStore::totalCorrect() const {
  std::int64_t total = 0;
  for (const auto& [subject, f] : subjects_) total += f.correct;
  return total;
}

std::int64_t ProgressStore::totalSessionsCompleted() const {
  return std::max(member(server(), "sessions_total"), localSessions_);
}

json ProgressStore::weeklyScores() const {
  json out = json::array();
  for (const auto& s : recentSessions_) {
    out.push_back({{"date", s["study_date"]},
                   {"score", s["correct"]},
                   {"total", s["total"]},
                   {"sessionId", s["id"]},
                   {"type", s["type"]}});
  }
  return out;
}

bool ProgressStore::studiedToday() const {
  const std::string today = studyDate(clock_);
  return std::find(studyDates_.begin(), studyDates_.end(), today) != studyDates_.end();
}

json ProgressStore::snapshot() const {
  json subjectStats = json::object();
  for (const auto& [subject, f] : subjects_) {
    subjectStats[subject] = {{"attempted", f.attempted}, {"correct", f.correct}};
  }
  json topicStats = json::array();
  for (const auto& t : topics_) topicStats.push_back(topicJson(t));
  json weak = json::array();
  for (const auto& t : weakTopics(topics_)) {
    json entry = topicJson(t);
    entry["attempts"] = t.attempted;
    weak.push_back(std::move(entry));
  }
  json strong = json::array();
  for (const auto& t : strongTopics(topics_)) strong.push_back(topicJson(t));

  // The study calendar the page shows, so it never counts days by its own clock.
  const std::string today = studyDate(clock_);
  json lastSevenDays = json::array();
  for (int back = 6; back >= 0; --back) lastSevenDays.push_back(addDays(today, -back));

  return {{"today", today},
          {"thisWeek", weekOf(today)},
          {"lastSevenDays", std::move(lastSevenDays)},
          {"studyDates", studyDates_},
          {"localStreak", streakLength(clock_, studyDates_)},
          {"unsentXp", unsentXp_},
          {"localSessions", localSessions_},
          {"streak", streak()},
          {"xp", xp()},
          {"level", level()},
          {"xpToNextLevel", xpToNextLevel()},
          {"badges", badges()},
          {"streakShields", streakShields()},
          {"subjectStats", std::move(subjectStats)},
          {"topicStats", std::move(topicStats)},
          {"subjectAccuracy", subjectAccuracy()},
          {"weakTopics", std::move(weak)},
          {"strongTopics", std::move(strong)},
          {"totalAttempted", totalAttempted()},
          {"totalCorrect", totalCorrect()},
          {"totalSessionsCompleted", totalSessionsCompleted()},
          {"weeklyScores", weeklyScores()},
          {"studiedToday", studiedToday()}};
}

}  // namespace kestrel::progress
