#include "words/results.h"

#include <algorithm>
#include <cctype>

#include "common/clock.h"
#include "common/http_json.h"

namespace devserver {

using json = nlohmann::json;

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS word_results (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  drill_date TEXT,
  counted INTEGER NOT NULL,
  study_date TEXT NOT NULL,
  completed_at TEXT NOT NULL,
  correct INTEGER NOT NULL,
  total INTEGER NOT NULL,
  xp INTEGER NOT NULL,
  received_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS word_results_user ON word_results(user_id);
CREATE UNIQUE INDEX IF NOT EXISTS word_results_counted
  ON word_results(user_id, drill_date) WHERE counted = 1;
CREATE TABLE IF NOT EXISTS word_progress (
  user_id TEXT NOT NULL,
  word_id TEXT NOT NULL,
  box INTEGER NOT NULL,
  due_on TEXT NOT NULL,
  correct INTEGER NOT NULL,
  wrong INTEGER NOT NULL,
  learned_on TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, word_id)
);
)sql";

constexpr size_t kMaxAnswers = 100;
constexpr int kMaxQuestions = 100;
constexpr int kIntervals[] = {1, 2, 4, 8, 16, 32};  // days until due again, by box

bool isResultId(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '-') return false;
  return true;
}

std::string requireDate(const json& body, const char* key) {
  std::string text = requireString(body, key, 10);
  if (!parseStudyDate(text)) throw HttpError(400, std::string("`") + key + "` is not a date.");
  return text;
}

void applyAnswer(SQLite::Database& db, const std::string& user, const std::string& word, bool right,
                 const std::string& today, const std::string& now) {
  SQLite::Statement q(db,
                      "SELECT box, correct, wrong, learned_on FROM word_progress WHERE user_id = ? "
                      "AND word_id = ?");
  q.bind(1, user);
  q.bind(2, word);
  int box = 1, correct = 0, wrong = 0;
  std::string learned = today;
  if (q.executeStep()) {
    box = q.getColumn(0).getInt();
    correct = q.getColumn(1).getInt();
    wrong = q.getColumn(2).getInt();
    learned = q.getColumn(3).getString();
  }
  box = right ? std::min(6, box + 1) : 1;
  (right ? correct : wrong) += 1;
  SQLite::Statement up(db,
                       "INSERT OR REPLACE INTO word_progress (user_id, word_id, box, due_on, "
                       "correct, wrong, learned_on, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  up.bind(1, user);
  up.bind(2, word);
  up.bind(3, box);
  up.bind(4, studyDateText(*parseStudyDate(today) + kIntervals[box - 1]));
  up.bind(5, correct);
  up.bind(6, wrong);
  up.bind(7, learned);
  up.bind(8, now);
  up.exec();
}

json rejected(const std::string& id, const std::string& why) {
  return {{"id", id}, {"status", "rejected"}, {"xp", 0}, {"counted", false}, {"message", why}};
}

}  // namespace

void createWordTables(SQLite::Database& db) {
  db.exec(kSchema);
}

int wordDrillXp(int correct) {
  return 20 + 3 * correct;
}

WordResult parseWordResult(const json& body) {
  WordResult r;
  r.id = requireString(body, "id", 64);
  if (!isResultId(r.id)) throw HttpError(400, "`id` is not a valid result id.");
  if (body.contains("drill_date") && !body["drill_date"].is_null())
    r.drillDate = requireDate(body, "drill_date");
  r.studyDate = requireDate(body, "study_date");
  r.completedAt = requireString(body, "completed_at", 40);
  if (!parseIsoUtc(r.completedAt)) throw HttpError(400, "`completed_at` is not a timestamp.");
  r.correct = int(requireInt(body, "correct", 0, kMaxQuestions));
  r.total = int(requireInt(body, "total", 0, kMaxQuestions));
  for (const auto& a : requireArray(body, "results", kMaxAnswers)) {
    if (!a.is_object()) throw HttpError(400, "Each of `results` must be {w, c}.");
    std::string w = requireString(a, "w", 64);
    auto c = a.find("c");
    if (c == a.end() || !c->is_boolean())
      throw HttpError(400, "Each of `results` needs `c` true or false.");
    r.answers.emplace_back(std::move(w), c->get<bool>());
  }
  return r;
}

json recordWordResult(SQLite::Database& db, const Words& words, int64_t nowMs,
                      const std::string& user, const WordResult& r) {
  SQLite::Statement known(db, "SELECT user_id, counted, xp FROM word_results WHERE id = ?");
  known.bind(1, r.id);
  if (known.executeStep()) {
    // A replayed delivery is acknowledged again and never counted twice.
    if (known.getColumn(0).getString() != user)
      return rejected(r.id, "The result id is already taken.");
    return {{"id", r.id},
            {"status", "accepted"},
            {"xp", known.getColumn(2).getInt()},
            {"counted", known.getColumn(1).getInt() == 1},
            {"duplicate", true}};
  }
  if (r.correct > r.total) return rejected(r.id, "More right answers than questions.");
  const int64_t today = studyDayAt(nowMs);
  // One day of slack: the student's calendar may run ahead of this machine's.
  if (r.drillDate && *parseStudyDate(*r.drillDate) > today + 1)
    return rejected(r.id, "That drill has not been published yet.");
  if (*parseStudyDate(r.studyDate) > today + 1)
    return rejected(r.id, "The study date is in the future.");
  for (const auto& [w, right] : r.answers)
    if (!words.word(w)) return rejected(r.id, "An answer names a word that does not exist.");

  bool counted = false;
  if (r.drillDate) {
    SQLite::Statement done(
        db, "SELECT 1 FROM word_results WHERE user_id = ? AND drill_date = ? AND counted = 1");
    done.bind(1, user);
    done.bind(2, *r.drillDate);
    counted = !done.executeStep();
  }
  const int xp = counted ? wordDrillXp(r.correct) : 0;
  const std::string now = isoUtc(nowMs);

  SQLite::Transaction tx(db);
  SQLite::Statement ins(db,
                        "INSERT INTO word_results (id, user_id, drill_date, counted, study_date, "
                        "completed_at, correct, total, xp, received_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.bind(1, r.id);
  ins.bind(2, user);
  if (r.drillDate)
    ins.bind(3, *r.drillDate);
  else
    ins.bind(3);
  ins.bind(4, counted ? 1 : 0);
  ins.bind(5, r.studyDate);
  ins.bind(6, r.completedAt);
  ins.bind(7, r.correct);
  ins.bind(8, r.total);
  ins.bind(9, xp);
  ins.bind(10, now);
  ins.exec();
  for (const auto& [w, right] : r.answers) applyAnswer(db, user, w, right, r.studyDate, now);
  tx.commit();
  return {{"id", r.id}, {"status", "accepted"}, {"xp", xp}, {"counted", counted}};
}

json completedDrills(SQLite::Database& db, const std::string& user) {
  SQLite::Statement q(db,
                      "SELECT id, drill_date, study_date, correct, total, xp, completed_at "
                      "FROM word_results WHERE user_id = ? AND counted = 1 "
                      "ORDER BY drill_date DESC LIMIT 400");
  q.bind(1, user);
  json out = json::array();
  while (q.executeStep())
    out.push_back({{"id", q.getColumn(0).getString()},
                   {"date", q.getColumn(1).getString()},
                   {"study_date", q.getColumn(2).getString()},
                   {"correct", q.getColumn(3).getInt()},
                   {"total", q.getColumn(4).getInt()},
                   {"xp", q.getColumn(5).getInt()},
                   {"completed_at", q.getColumn(6).getString()}});
  return out;
}

int finishedCount(SQLite::Database& db, const std::string& date) {
  SQLite::Statement q(
      db, "SELECT COUNT(DISTINCT user_id) FROM word_results WHERE drill_date = ? AND counted = 1");
  q.bind(1, date);
  q.executeStep();
  return q.getColumn(0).getInt();
}

int scheduledCount(SQLite::Database& db, const std::string& user) {
  SQLite::Statement q(db, "SELECT COUNT(*) FROM word_progress WHERE user_id = ?");
  q.bind(1, user);
  q.executeStep();
  return q.getColumn(0).getInt();
}

json scheduledWords(SQLite::Database& db, const Words& words, const std::string& user) {
  SQLite::Statement q(db,
                      "SELECT word_id, box, due_on, correct, wrong, learned_on FROM word_progress "
                      "WHERE user_id = ? ORDER BY learned_on DESC, word_id");
  q.bind(1, user);
  json records = json::array(), progress = json::array();
  while (q.executeStep()) {
    std::string id = q.getColumn(0).getString();
    auto record = words.word(id);
    if (!record) continue;  // withdrawn from the content since it was learned
    records.push_back(std::move(*record));
    progress.push_back({{"word_id", id},
                        {"box", q.getColumn(1).getInt()},
                        {"due_on", q.getColumn(2).getString()},
                        {"correct", q.getColumn(3).getInt()},
                        {"wrong", q.getColumn(4).getInt()},
                        {"learned_on", q.getColumn(5).getString()}});
  }
  return {{"words", records}, {"progress", progress}};
}

std::vector<SessionFigures> wordDrillFigures(SQLite::Database& db, const std::string& user) {
  SQLite::Statement q(db,
                      "SELECT study_date, xp FROM word_results WHERE user_id = ? AND counted = 1");
  q.bind(1, user);
  std::vector<SessionFigures> out;
  while (q.executeStep())
    out.push_back(
        {parseStudyDate(q.getColumn(0).getString()).value_or(0), q.getColumn(1).getInt()});
  return out;
}

}  // namespace devserver
