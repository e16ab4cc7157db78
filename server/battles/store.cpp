/*
 * Keeps battles and their players in SQLite, draws question sets from the bank, and builds the
 * JSON for a full battle and for a list row. A battle's questions are stored as one JSON text when
 * it is inserted, so later bank changes do not alter it. A player's row then moves through
 * insertPlayer, recordStart and recordSubmit, each of which leaves an earlier value in place.
 * Reading goes the other way: loadBattle and loadPlayers fill the structs that record and
 * listEntry pass through isClosed, standings and stateFor. No function here opens a transaction,
 * so steps that belong together rely on the caller.
 */
#include "battles/store.h"

#include <algorithm>
#include <map>
#include <set>

#include "account/people.h"
#include "common/clock.h"
#include "common/crypto.h"

namespace devserver::battles {
namespace {

// Times are in milliseconds; subjects, topics, questions and answers hold JSON text. The (code,
// user_id) key gives each student one row per battle, which insertPlayer depends on. IF NOT EXISTS
// leaves an existing table as it is, so a column added here does not reach a database that already
// has the table.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS battles (
  code TEXT PRIMARY KEY,
  mode TEXT NOT NULL,
  title TEXT NOT NULL,
  creator_id TEXT NOT NULL,
  subjects TEXT NOT NULL,
  topics TEXT NOT NULL,
  question_count INTEGER NOT NULL,
  minutes INTEGER NOT NULL,
  window_hours INTEGER,
  created_at INTEGER NOT NULL,
  starts_at INTEGER,
  closes_at INTEGER NOT NULL,
  ended_at INTEGER,
  rematch_code TEXT,
  questions TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS battle_players (
  code TEXT NOT NULL,
  user_id TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  started_at INTEGER,
  deadline INTEGER,
  submitted_at INTEGER,
  answers TEXT,
  correct INTEGER,
  time_used_ms INTEGER,
  PRIMARY KEY (code, user_id)
);
CREATE INDEX IF NOT EXISTS battle_players_user ON battle_players(user_id);
)sql";

// No I, O, 0 or 1: codes are read aloud and typed from screenshots.
constexpr char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Short names for titles; titleFor falls back to the raw subject id when one is not listed.
const std::map<std::string, std::string>& subjectShort() {
  static const std::map<std::string, std::string> kNames = {{"english", "English"},
                                                            {"mathematics", "Maths"},
                                                            {"physics", "Physics"},
                                                            {"chemistry", "Chemistry"},
                                                            {"biology", "Biology"},
                                                            {"economics", "Economics"},
                                                            {"government", "Govt"},
                                                            {"literature", "Literature"},
                                                            {"commerce", "Commerce"},
                                                            {"accounting", "Accounts"},
                                                            {"geography", "Geography"},
                                                            {"crs", "CRS"},
                                                            {"irs", "IRS"},
                                                            {"agriculture", "Agric"}};
  return kNames;
}

// SQLite reads NULL as 0 through getInt64, which would pass for a real time, so the null check
// comes first.
std::optional<int64_t> optInt(const SQLite::Column& c) {
  return c.isNull() ? std::nullopt : std::optional<int64_t>(c.getInt64());
}

json isoOrNull(const std::optional<int64_t>& ms) {
  return ms ? json(isoUtc(*ms)) : json(nullptr);
}

// Every row of a subject, read through the bank's own pages.
std::vector<json> subjectRows(const Bank& bank, const std::string& subject) {
  std::vector<json> rows;
  // Pages count from 1, and the loop ends only when the bank reports has_more as false.
  for (int page = 1;; ++page) {
    json p = bank.page(subject, page, 0);
    for (auto& row : p["data"]) rows.push_back(std::move(row));
    if (!p["has_more"].get<bool>()) break;
  }
  return rows;
}

// Binding with only a position stores NULL, so an absent value comes back through optInt as
// absent.
void bindOpt(SQLite::Statement& st, int at, const std::optional<int64_t>& v) {
  if (v)
    st.bind(at, *v);
  else
    st.bind(at);
}

}  // namespace

void ensureSchema(SQLite::Database& db) {
  db.exec(kSchema);
}

std::optional<std::string> normaliseCode(const std::string& raw) {
  if (raw.size() != 6) return std::nullopt;
  std::string code;
  for (char c : raw) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    code += c;
  }
  return code;
}

std::string newCode(SQLite::Database& db) {
  for (;;) {
    std::string raw = sha256Hex(randomToken(16)), code;
    // Two hex digits make a value from 0 to 255, and 256 divides evenly by 32, so no letter is
    // favoured. For example "2a" is 42, 42 % 32 is 10, and that picks L. A change in the
    // alphabet's length must change the 32 too.
    for (size_t i = 0; i < 6; ++i)
      code += kCodeAlphabet[std::stoi(raw.substr(i * 2, 2), nullptr, 16) % 32];
    // Tries again until the code is free. Nothing is reserved, so the battle must be inserted
    // before another caller can take the same code; the primary key would reject the second
    // insert.
    SQLite::Statement q(db, "SELECT 1 FROM battles WHERE code = ?");
    q.bind(1, code);
    if (!q.executeStep()) return code;
  }
}

std::optional<Battle> loadBattle(SQLite::Database& db, const std::string& code) {
  // The columns are read by position below, so a change in this list must shift the indexes. The
  // questions are left out because they can be large; questionRows fetches them.
  SQLite::Statement q(db,
                      "SELECT code, mode, title, creator_id, subjects, topics, question_count, "
                      "minutes, window_hours, created_at, starts_at, closes_at, ended_at, "
                      "rematch_code FROM battles WHERE code = ?");
  q.bind(1, code);
  if (!q.executeStep()) return std::nullopt;
  Battle b;
  b.code = q.getColumn(0).getString();
  b.mode = q.getColumn(1).getString();
  b.title = q.getColumn(2).getString();
  b.creatorId = q.getColumn(3).getString();
  b.subjects = json::parse(q.getColumn(4).getString());
  b.topics = json::parse(q.getColumn(5).getString());
  b.questionCount = q.getColumn(6).getInt();
  b.minutes = q.getColumn(7).getInt();
  if (!q.getColumn(8).isNull()) b.windowHours = q.getColumn(8).getInt();
  b.createdAt = q.getColumn(9).getInt64();
  b.startsAt = optInt(q.getColumn(10));
  b.closesAt = q.getColumn(11).getInt64();
  b.endedAt = optInt(q.getColumn(12));
  if (!q.getColumn(13).isNull()) b.rematchCode = q.getColumn(13).getString();
  return b;
}

std::vector<Player> loadPlayers(SQLite::Database& db, const std::string& code) {
  // rowid settles equal joined_at values, so players who joined in the same millisecond keep a
  // steady order. The standings sort is stable and carries that order through ties.
  SQLite::Statement q(db,
                      "SELECT user_id, joined_at, started_at, deadline, submitted_at, correct, "
                      "time_used_ms FROM battle_players WHERE code = ? ORDER BY joined_at, rowid");
  q.bind(1, code);
  std::vector<Player> out;
  while (q.executeStep()) {
    Player p;
    p.userId = q.getColumn(0).getString();
    p.joinedAt = q.getColumn(1).getInt64();
    p.startedAt = optInt(q.getColumn(2));
    p.deadline = optInt(q.getColumn(3));
    p.submittedAt = optInt(q.getColumn(4));
    if (!q.getColumn(5).isNull()) p.correct = q.getColumn(5).getInt();
    p.timeUsedMs = optInt(q.getColumn(6));
    out.push_back(std::move(p));
  }
  return out;
}

// Writes neither endedAt nor rematchCode, even if set in b; setEnded and setRematch fill those
// later. The creator gets no player row here, so taking part needs a separate insertPlayer.
void insertBattle(SQLite::Database& db, const Battle& b, const json& questions) {
  SQLite::Statement ins(db,
                        "INSERT INTO battles (code, mode, title, creator_id, subjects, topics, "
                        "question_count, minutes, window_hours, created_at, starts_at, closes_at, "
                        "questions) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.bind(1, b.code);
  ins.bind(2, b.mode);
  ins.bind(3, b.title);
  ins.bind(4, b.creatorId);
  ins.bind(5, b.subjects.dump());
  ins.bind(6, b.topics.dump());
  ins.bind(7, b.questionCount);
  ins.bind(8, b.minutes);
  if (b.windowHours)
    ins.bind(9, *b.windowHours);
  else
    ins.bind(9);
  ins.bind(10, b.createdAt);
  bindOpt(ins, 11, b.startsAt);
  ins.bind(12, b.closesAt);
  ins.bind(13, questions.dump());
  ins.exec();
}

void insertPlayer(SQLite::Database& db, const std::string& code, const std::string& userId,
                  int64_t now) {
  // Joining twice is harmless: the key conflict is ignored and the first joined_at stays. Limits
  // are not checked here, so joinRefusal has to be asked before.
  SQLite::Statement ins(
      db, "INSERT OR IGNORE INTO battle_players (code, user_id, joined_at) VALUES (?, ?, ?)");
  ins.bind(1, code);
  ins.bind(2, userId);
  ins.bind(3, now);
  ins.exec();
}

void recordStart(SQLite::Database& db, const std::string& code, const std::string& userId,
                 int64_t startedAt, int64_t deadline) {
  // Only the first start counts, so opening the battle again cannot move the deadline. Start and
  // deadline are written together, and record relies on that. A repeat or an unknown player
  // changes no row and raises no error.
  SQLite::Statement up(db,
                       "UPDATE battle_players SET started_at = ?, deadline = ? "
                       "WHERE code = ? AND user_id = ? AND started_at IS NULL");
  up.bind(1, startedAt);
  up.bind(2, deadline);
  up.bind(3, code);
  up.bind(4, userId);
  up.exec();
}

void recordSubmit(SQLite::Database& db, const std::string& code, const std::string& userId,
                  int64_t submittedAt, const json& answers, int correct, int64_t timeUsedMs) {
  // The first submission stands; a second one changes nothing, and the caller is not told. Neither
  // the start nor the deadline is checked here, and correct is stored as given, so the caller must
  // count it first.
  SQLite::Statement up(db,
                       "UPDATE battle_players SET submitted_at = ?, answers = ?, correct = ?, "
                       "time_used_ms = ? WHERE code = ? AND user_id = ? AND submitted_at IS NULL");
  up.bind(1, submittedAt);
  up.bind(2, answers.dump());
  up.bind(3, correct);
  up.bind(4, timeUsedMs);
  up.bind(5, code);
  up.bind(6, userId);
  up.exec();
}

void setEnded(SQLite::Database& db, const std::string& code, int64_t now) {
  // Ending twice keeps the first end time.
  SQLite::Statement up(db, "UPDATE battles SET ended_at = ? WHERE code = ? AND ended_at IS NULL");
  up.bind(1, now);
  up.bind(2, code);
  up.exec();
}

void setRematch(SQLite::Database& db, const std::string& code, const std::string& rematch) {
  // Unlike setEnded this overwrites, so the latest rematch code replaces an earlier one.
  SQLite::Statement up(db, "UPDATE battles SET rematch_code = ? WHERE code = ?");
  up.bind(1, rematch);
  up.bind(2, code);
  up.exec();
}

int createdSince(SQLite::Database& db, const std::string& userId, int64_t since) {
  // The bound is strict: a battle created exactly at since is not counted. Ended battles count as
  // well.
  SQLite::Statement q(db, "SELECT COUNT(*) FROM battles WHERE creator_id = ? AND created_at > ?");
  q.bind(1, userId);
  q.bind(2, since);
  // COUNT returns a row even when nothing matches, so the result needs no check.
  q.executeStep();
  return q.getColumn(0).getInt();
}

std::vector<std::string> codesOf(SQLite::Database& db, const std::string& userId, size_t limit) {
  // Goes by player rows, so a battle the student created but did not join is not listed. The
  // newest come first, with rowid deciding equal creation times.
  SQLite::Statement q(db,
                      "SELECT b.code FROM battles b JOIN battle_players p ON p.code = b.code "
                      "WHERE p.user_id = ? ORDER BY b.created_at DESC, b.rowid DESC LIMIT ?");
  q.bind(1, userId);
  q.bind(2, int64_t(limit));
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

json questionRows(SQLite::Database& db, const std::string& code) {
  SQLite::Statement q(db, "SELECT questions FROM battles WHERE code = ?");
  q.bind(1, code);
  // An unknown code gives an empty array, the same as a battle stored with no questions.
  return q.executeStep() ? json::parse(q.getColumn(0).getString()) : json::array();
}

json withoutAnswers(const json& rows) {
  json out = json::array();
  // Each row is taken by copy, so the caller's rows keep their answers and can still be used for
  // marking.
  for (json row : rows) {
    // The content is JSON text inside the row, so it is parsed, stripped and written back as text.
    // The last argument turns off exceptions: bad text yields a value that is not an object.
    json c = json::parse(row.value("c", "{}"), nullptr, false);
    if (c.is_object()) {
      c.erase("a");
      c.erase("e");
      row["c"] = c.dump();
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Expects answers as an object from question id to the chosen integer. It walks the questions, not
// the answers, so ids from outside the battle earn nothing. The rows must still hold "a", so pass
// those from questionRows, not from withoutAnswers.
int countCorrect(const json& rows, const json& answers) {
  int correct = 0;
  for (const auto& row : rows) {
    auto it = answers.find(row.value("id", ""));
    // A skipped question, or a choice sent as text or as 2.0, counts as not correct.
    if (it == answers.end() || !it->is_number_integer()) continue;
    json c = json::parse(row.value("c", "{}"), nullptr, false);
    if (c.is_object() && c.contains("a") && c["a"].is_number_integer() &&
        c["a"].get<int64_t>() == it->get<int64_t>())
      ++correct;
  }
  return correct;
}

json storedAnswers(SQLite::Database& db, const std::string& code, const std::string& userId) {
  SQLite::Statement q(db, "SELECT answers FROM battle_players WHERE code = ? AND user_id = ?");
  q.bind(1, code);
  q.bind(2, userId);
  // No player row and no submission yet both give an empty object, so callers cannot tell them
  // apart from this result.
  if (!q.executeStep() || q.getColumn(0).isNull()) return json::object();
  return json::parse(q.getColumn(0).getString());
}

json topicCounts(const Bank& bank, const std::string& subject) {
  // The map also puts the topics in byte order by name. Rows without a text topic are left out, so
  // the counts can add up to less than the subject holds.
  std::map<std::string, int> counts;
  for (const auto& row : subjectRows(bank, subject))
    if (row.contains("topic") && row["topic"].is_string()) ++counts[row["topic"]];
  json out = json::array();
  for (const auto& [topic, count] : counts) out.push_back({{"topic", topic}, {"count", count}});
  return out;
}

json selectQuestions(const Bank& bank, const std::vector<std::string>& subjects,
                     const std::vector<std::string>& topics, int count, std::mt19937_64& rng) {
  // No topics means no filter. Otherwise a row needs a listed topic, and one without a topic is
  // dropped.
  std::set<std::string> wanted(topics.begin(), topics.end());
  std::vector<std::vector<json>> pools;
  for (const auto& subject : subjects) {
    std::vector<json> pool;
    for (auto& row : subjectRows(bank, subject))
      if (wanted.empty() || (row.contains("topic") && wanted.count(row["topic"])))
        pool.push_back(std::move(row));
    // After the shuffle the first take[i] rows are a random sample without repeats, so no further
    // drawing is needed.
    std::shuffle(pool.begin(), pool.end(), rng);
    pools.push_back(std::move(pool));
  }
  // Even shares first, then hand what a short subject cannot fill to the others.
  size_t n = subjects.size();
  std::vector<size_t> take(n, 0);
  size_t left = size_t(count);
  for (size_t i = 0; i < n; ++i) {
    // The remainder goes to the first subjects: 10 questions over 3 subjects gives 4, 3 and 3.
    // With no subjects the loop does not run, so nothing is divided by zero.
    size_t share = size_t(count) / n + (i < size_t(count) % n ? 1 : 0);
    take[i] = std::min(share, pools[i].size());
    left -= take[i];
  }
  // If the second of those subjects has just 1 row, left is 2 here, and the first subject gives
  // both if it can: 6, 1 and 3. Earlier subjects are used up before later ones are asked.
  for (size_t i = 0; i < n && left > 0; ++i) {
    size_t extra = std::min(left, pools[i].size() - take[i]);
    take[i] += extra;
    left -= extra;
  }
  // The set stays grouped by subject in the order given. The rows are moved out, so the pools must
  // not be read afterwards.
  json rows = json::array();
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < take[i]; ++k) rows.push_back(std::move(pools[i][k]));
  return rows;
}

// A duel in english and mathematics becomes "English & Maths Face-off", and three subjects in live
// mode "3-Subject Live Battle". Any mode other than duel and live is named a Squad Battle.
std::string titleFor(const std::string& mode, const std::vector<std::string>& subjects) {
  std::string names;
  if (subjects.size() > 2) {
    names = std::to_string(subjects.size()) + "-Subject";  // a longer list crowds the card
  } else {
    for (const auto& s : subjects) {
      auto it = subjectShort().find(s);
      names += (names.empty() ? "" : " & ") + (it == subjectShort().end() ? s : it->second);
    }
  }
  const char* kind = mode == "duel" ? "Face-off" : mode == "live" ? "Live Battle" : "Squad Battle";
  return names + " " + kind;
}

json record(SQLite::Database& db, const Battle& b, const std::vector<Player>& players,
            const std::string& me, int64_t now, const std::string& origin) {
  // Worked out once and used for both the standings and the state, so the two agree within one
  // record.
  bool closed = isClosed(b, players, now);
  // Stays null for someone who is not a player, which stateFor takes as an invite. It points into
  // players, so that list must outlive its use.
  const Player* mine = nullptr;
  for (const auto& p : players)
    if (p.userId == me) mine = &p;

  std::vector<std::string> ids;
  // The ids follow the order of players because people is indexed with the same s.index below;
  // filtering or sorting here would put names on the wrong scores.
  for (const auto& p : players) ids.push_back(p.userId);
  const std::vector<PublicPerson> people = publicPeople(db, ids);

  json list = json::array();
  json meEntry = nullptr;
  for (const auto& s : standings(players, closed)) {
    const Player& p = players[s.index];
    const PublicPerson& person = people[s.index];
    bool running = p.startedAt && !p.submittedAt && now < p.deadline.value_or(0);
    // Seconds are rounded up, so 61,001 ms shows as 62. Ranking still uses the milliseconds, so
    // two players can show the same time and hold different places.
    json entry = {{"key", person.key},
                  {"initials", person.initials},
                  {"name", person.name},
                  {"points", s.points ? json(*s.points) : json(nullptr)},
                  {"correct", s.correct ? json(*s.correct) : json(nullptr)},
                  {"time_used", p.submittedAt && p.timeUsedMs ? json((*p.timeUsedMs + 999) / 1000)
                                                              : json(nullptr)},
                  {"rank", s.rank ? json(*s.rank) : json(nullptr)},
                  {"status", running         ? "playing"
                             : p.submittedAt ? "submitted"
                                             : "joined"},
                  {"is_me", p.userId == me}};
    if (p.userId == me) {
      // A copy of the list entry, so the xp and deadline added to it do not appear in the players
      // list.
      meEntry = entry;
      // Battle XP is not credited to the account, so none is promised here.
      meEntry["xp"] = 0;
      // Reading the deadline unchecked depends on recordStart setting it together with the start.
      if (p.startedAt && !p.submittedAt) meEntry["deadline"] = isoUtc(*p.deadline);
    }
    list.push_back(std::move(entry));
  }
  // The questions and the rematch code are not part of this record. The origin is joined as it is,
  // so it should come without a trailing slash.
  return {{"code", b.code},
          {"mode", b.mode},
          {"title", b.title},
          {"state", stateFor(b, mine, closed, now)},
          {"subjects", b.subjects},
          {"topics", b.topics},
          {"question_count", b.questionCount},
          {"minutes", b.minutes},
          {"window_hours", b.windowHours ? json(*b.windowHours) : json(nullptr)},
          {"starts_at", isoOrNull(b.startsAt)},
          {"closes_at", isoUtc(b.closesAt)},
          {"creator", {{"name", publicPerson(db, b.creatorId).name}, {"is_me", b.creatorId == me}}},
          {"players", list},
          {"me", meEntry},
          {"share_url", origin + "/b/" + b.code},
          {"now", isoUtc(now)}};
}

json listEntry(const Battle& b, const std::vector<Player>& players, const std::string& me,
               int64_t now) {
  // Uses the same closing and state rules as record, so a list row and the full battle agree for
  // the same rows and time. It needs no database access of its own.
  bool closed = isClosed(b, players, now);
  const Player* mine = nullptr;
  for (const auto& p : players)
    if (p.userId == me) mine = &p;
  json myRank = nullptr;
  // The rank stays null for someone who is not a player, and for a player who has not submitted
  // while the battle is open. At the close everyone is ranked, with no submission scoring zero.
  for (const auto& s : standings(players, closed))
    if (players[s.index].userId == me && s.rank) myRank = *s.rank;
  return {{"code", b.code},
          {"mode", b.mode},
          {"title", b.title},
          {"question_count", b.questionCount},
          {"minutes", b.minutes},
          {"players", players.size()},
          {"state", stateFor(b, mine, closed, now)},
          {"my_rank", myRank},
          {"starts_at", isoOrNull(b.startsAt)}};
}

}  // namespace devserver::battles
