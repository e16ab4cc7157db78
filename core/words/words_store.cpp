/*
 * Keeps the student's vocabulary drills: the feed from the server, the words and their schedules
 * in the local database, and a summary the page reads as a snapshot. Data comes in through load()
 * and refresh(), which store the feed and its words and recount through refreshLocal(); answers go
 * out through finish(), which writes schedules, drill row and outbox item together. The day lists,
 * results and streak are worked out from feed_ and local_ for each snapshot. The download checks
 * its tickets after each wait, because a sign-out may have come meanwhile.
 */
#include "core/words/words_store.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string_view>

#include "core/net/api_client.h"
#include "core/net/outbox.h"
#include "core/net/uuid.h"
#include "core/progress/progress_store.h"
#include "core/progress/study_date.h"
#include "core/runtime/args.h"
#include "core/runtime/await_built.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"
#include "core/store/database.h"
#include "core/words/word_quiz.h"
#include "core/words/word_results_outbox.h"
#include "core/words/word_rules.h"
#include "core/words/word_tables.h"

namespace kestrel::words {

namespace asio = boost::asio;

namespace {

// A word keeps the drill date it arrived under when a later copy (the
// student's word list) comes without one.
constexpr const char* kUpsertWord =
    "INSERT INTO words (id, word, drill_date, data) VALUES (?, ?, ?, ?) ON CONFLICT(id) DO UPDATE "
    "SET word = excluded.word, data = excluded.data, "
    "drill_date = COALESCE(excluded.drill_date, words.drill_date)";
// For schedules from the server: a word that already has a row is skipped, so local answers win.
// Both schedule statements bind seven values in this column order.
constexpr const char* kKeepSchedule =
    "INSERT OR IGNORE INTO word_progress (word_id, box, due_on, correct, wrong, learned_on, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)";
// For an answer given here: the row is replaced whole, so the caller must pass the new totals and
// the kept learned_on, not only what changed.
constexpr const char* kWriteSchedule =
    "INSERT OR REPLACE INTO word_progress (word_id, box, due_on, correct, wrong, learned_on, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)";
// An inner join, so a schedule whose word is not stored appears in no list, while the plain counts
// over word_progress include it.
constexpr const char* kScheduledFrom = " FROM word_progress p JOIN words w ON w.id = p.word_id ";
constexpr const char* kMinePath = "/words/mine";
constexpr std::chrono::milliseconds kMineTimeout{30000};

// The stored record's text when it is valid JSON, else null (SQLite checks).
constexpr const char* kStoredRecord = "SELECT CASE WHEN json_valid(w.data) THEN w.data END AS data";

// Builds the shared start of the list queries, ending in a space so that WHERE or ORDER BY can
// follow. The column "box" adds ", p.box AS box" after data. Names go into the SQL as text, so
// they must be fixed column names.
std::string scheduledSelect(std::initializer_list<const char*> columns) {
  std::string sql = kStoredRecord;
  for (const char* column : columns) sql += std::string(", p.") + column + " AS " + column;
  return sql + kScheduledFrom;
}

// A column's value as JSON; a plain string (dates, mostly) skips the serializer.
void appendValue(std::string& out, const json& value) {
  if (value.is_number_integer()) {
    out += std::to_string(value.get<std::int64_t>());
  } else if (value.is_string() &&
             std::none_of(value.get_ref<const std::string&>().begin(),
                          value.get_ref<const std::string&>().end(),
                          [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; })) {
    out += '"';
    out += value.get_ref<const std::string&>();
    out += '"';
  } else {
    // Nulls, fractions and text that needs escaping go through the serializer.
    out += value.dump();
  }
}

// The one way a stored word becomes a record: its server JSON (an empty object
// when the stored text is not one) with the named schedule columns set on it,
// as JSON text. A list for the page passes the text on as it is; a list the
// quiz needs parses it. A column the record already has is set again after it,
// and the later of two equal keys is the one a parser keeps.
void appendRecord(std::string& out, const json& row, std::initializer_list<const char*> columns) {
  // Only the text's ends are touched: {"id":"w1"} with box 2 becomes {"id":"w1","box":2}. This
  // relies on kStoredRecord passing only valid JSON, so that a text starting with a brace also
  // ends with one.
  const auto data = row.find("data");
  std::string_view text = data != row.end() && data->is_string()
                              ? std::string_view(data->get_ref<const std::string&>())
                              : std::string_view();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  if (text.empty() || text.front() != '{') text = "{}";  // valid JSON but not an object
  text.remove_suffix(1);                                 // the closing brace
  // True when nothing but blanks follows the opening brace: an empty object must not get a comma
  // before its first column.
  bool first = text.find_first_not_of(" \t\r\n", 1) == std::string_view::npos;
  out += text;
  for (const char* column : columns) {
    out += first ? "\"" : ",\"";
    first = false;
    out += column;
    out += "\":";
    const auto value = row.find(column);
    if (value == row.end())
      out += "null";
    else
      appendValue(out, *value);
  }
  out += '}';
}

json recordOf(const json& row, std::initializer_list<const char*> columns) {
  std::string text;
  appendRecord(text, row, columns);
  // Parsing without exceptions gives a discarded value on bad text, which is no object and so
  // becomes {}.
  json record = json::parse(text, nullptr, false);
  return record.is_object() ? record : json::object();
}

json records(const json& rows, std::initializer_list<const char*> columns) {
  json out = json::array();
  for (const auto& row : rows) out.push_back(recordOf(row, columns));
  return out;
}

std::int64_t positiveLimit(std::optional<std::int64_t> asked, std::int64_t fallback) {
  // Zero and negative limits fall back too; SQLite would take a negative LIMIT as no limit.
  return asked && *asked > 0 ? *asked : fallback;
}

// Hands back a reference into args or to the fallback, so both must outlive its use; that is why
// callers keep the pool in a local. Absent and null mean the fallback, while another type is an
// error.
const json& listOr(const json& args, const char* name, const json& fallback) {
  if (!args.is_object() || !args.contains(name) || args[name].is_null()) return fallback;
  if (!args[name].is_array())
    throw std::invalid_argument(std::string("Missing or invalid argument \"") + name +
                                "\": expected a list");
  return args[name];
}

}  // namespace

WordsStore::WordsStore(WordsDeps deps)
    : deps_(deps), today_(progress::studyDate(deps.clock)), feeds_(deps.executor) {
  // The database runs these table steps when it opens a student's file, so the store must be
  // constructed before that.
  deps_.database.ownTables(wordTables());
  deps_.outbox.registerKind(kWordResultsItem, wordResultsOutboxKind(deps_.database));
}

void WordsStore::registerOperations(runtime::CommandTable& table) {
  using runtime::optionalCount;
  using runtime::optionalString;
  using runtime::requireString;
  static const json kEmpty = json::array();
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("load",
          [this](const json& args) {
            return load(runtime::optionalBool(args, "remote").value_or(true));
          })
      .op("refresh", [this] { return refresh(); })
      .op("wordsFor", [this](const json& args) { return wordsFor(requireString(args, "date")); })
      .op("dueWords",
          [this](const json& args) {
            return dueWords(positiveLimit(optionalCount(args, "limit"), 5),
                            optionalString(args, "excluded"));
          })
      .op("myWords", [this] { return myWords(); })
      .op("knownSample",
          [this](const json& args) {
            return knownSample(positiveLimit(optionalCount(args, "limit"), 40));
          })
      .op("practiceSet",
          [this](const json& args) {
            return practiceSet(positiveLimit(optionalCount(args, "limit"), 10));
          })
      .op("markLearned", [this](const json& args) { markLearned(requireString(args, "date")); })
      .op("finish",
          [this](const json& args) {
            runtime::requireObject(args, "finish");
            std::map<std::string, bool> results;
            if (!args.contains("results") || !args["results"].is_object())
              throw std::invalid_argument(
                  "Missing or invalid argument \"results\": expected {wordId: boolean}");
            for (const auto& [id, right] : args["results"].items()) {
              // A value such as 1 or "true" is refused, not converted, before any answer is
              // recorded.
              if (!right.is_boolean())
                throw std::invalid_argument(
                    "Missing or invalid argument \"results\": expected {wordId: boolean}");
              results[id] = right.get<bool>();
            }
            const FinishResult r = finish(optionalString(args, "date"), results,
                                          runtime::requireInteger(args, "correct"),
                                          runtime::requireInteger(args, "total"));
            return json{{"xp", r.xp}, {"streak", r.streak}, {"dueTomorrow", r.dueTomorrow}};
          })
      .op("isDone", [this](const json& args) { return isDone(requireString(args, "date")); })
      .op("result", [this](const json& args) { return result(requireString(args, "date")); })
      .op("buildDrill",
          [this](const json& args) {
            const json feedPool = pool();
            return buildDrill(listOr(args, "words", kEmpty), listOr(args, "reviewWords", kEmpty),
                              listOr(args, "known", kEmpty), listOr(args, "pool", feedPool),
                              requireString(args, "seed"));
          })
      .op("buildReview",
          [this](const json& args) {
            const json feedPool = pool();
            return buildReview(listOr(args, "words", kEmpty), listOr(args, "known", kEmpty),
                               listOr(args, "pool", feedPool), requireString(args, "seed"));
          })
      .op("scheduleNext",
          [this](const json& args) {
            // No schedule given means a new word, as a null row does for scheduleNext.
            const json previous =
                args.is_object() && args.contains("schedule") ? args["schedule"] : json();
            return scheduleNext(previous, runtime::requireBool(args, "right"),
                                optionalString(args, "today").value_or(today_));
          })
      .op("highlightParts", [](const json& args) {
        return highlightParts(requireString(args, "sentence"), requireString(args, "word"));
      });
}

json WordsStore::snapshot() const {
  json local = json::object();
  for (const auto& [date, row] : local_) local[date] = row;
  json catchUpDays = json::array();
  for (const auto& date : catchUp()) {
    json headwords = json::array();
    for (const auto& w : feedWordsOf(date)) headwords.push_back(runtime::textOr(w, "word"));
    catchUpDays.push_back({{"date", date}, {"words", std::move(headwords)}});
  }
  // Results are gathered for the feed's dates and for dates with a local row, since a finished
  // drill need not be in the present feed; a date in both gets the same answer twice.
  json results = json::object();
  for (const auto& date : feedDates())
    if (json r = result(date); !r.is_null()) results[date] = std::move(r);
  for (const auto& [date, row] : local_)
    if (json r = result(date); !r.is_null()) results[date] = std::move(r);
  return {{"today", today_},
          {"hasFeed", !feed_.is_null()},
          {"local", std::move(local)},
          {"learnedCount", learnedCount_},
          {"dueCount", dueCount_},
          {"loading", loading_},
          {"disabled", disabled_},
          {"error", error_ ? json(*error_) : json()},
          {"todayWords", todayWords()},
          {"todayStatus", todayStatus()},
          {"catchUp", std::move(catchUpDays)},
          {"pastDone", pastDone()},
          {"results", std::move(results)},
          {"drillStreak", drillStreak()},
          {"drilledToday", drilledToday()}};
}

void WordsStore::changed() {
  deps_.state.changed(kTarget);
}

// ---- Loading and the feed download ----

asio::awaitable<void> WordsStore::load(bool remote) {
  if (!deps_.database.isOpen()) co_return;
  // Set before refreshLocal(), which counts the due words against today_.
  today_ = progress::studyDate(deps_.clock);
  // The saved feed is read only when none is in memory, so it cannot replace a newer download.
  if (feed_.is_null()) {
    json stored = deps_.database.getMeta(kFeedMetaKey);
    if (stored.is_object()) feed_ = std::move(stored);
  }
  refreshLocal();
  if (remote) co_await refresh();
}

// Failures do not reach the caller: download() leaves them in error_ or disabled_ for the
// snapshot, and an exception that still escapes is logged here. With no open database the server
// is not asked.
asio::awaitable<void> WordsStore::refresh() {
  if (!deps_.database.isOpen()) co_return;
  runtime::Ticket owner = deps_.database.ticket();
  try {
    co_await runtime::awaitBuilt(
        [&] { return feeds_.run([this] { return download(); }, std::move(owner)); });
  } catch (const std::exception& e) {
    // The download records its own failures; what reaches here is a world that
    // went away (sign-out) while it ran.
    runtime::logLine("words", std::string("feed download ended: ") + e.what());
  }
}

asio::awaitable<void> WordsStore::download() {
  // Two tickets for two events: owner comes from the database, generation is ended by reset().
  // Both are taken before the first wait, so they stand for the state the download began in.
  const runtime::Ticket owner = deps_.database.ticket();
  const runtime::Ticket generation = generation_.ticket();
  auto current = [&] { return owner.valid() && generation.valid(); };
  loading_ = true;
  error_.reset();
  changed();
  try {
    std::string path = "/words/feed";
    json reply = co_await deps_.api.apiGet(std::move(path));
    // Checked before the reply touches feed_ or the database, which may belong to another student
    // by now.
    owner.check();
    generation.check();
    if (!reply.is_object()) throw std::runtime_error("The word feed could not be read");
    disabled_ = false;
    feed_ = reply;
    // Saved as well, so that load() can show the feed on the next start without a connection.
    deps_.database.setMeta(kFeedMetaKey, reply);
    if (const auto it = reply.find("drills"); it != reply.end() && it->is_array()) {
      for (const auto& drill : *it) {
        const auto date = runtime::textField(drill, "date");
        if (date && drill.contains("words")) storeWords(drill["words"], date);
      }
    }
    // The student's own list is fetched only when the server knows more learned words than this
    // device: 120 against 0 on a new machine fetches it, 120 against 120 does not.
    const auto serverCount = runtime::integerField(reply, "learned_count").value_or(0);
    if (serverCount > learnedCount_) co_await downloadMine(owner);
    owner.check();
    refreshLocal();
  } catch (const runtime::ApiError& e) {
    if (current()) {
      // A feature switched off is a state of its own, not an error. Status 0, no answer from the
      // server, leaves error_ empty, so the page simply keeps the feed it has.
      if (e.data().is_object() && runtime::textOr(e.data(), "reason") == "feature_disabled") {
        disabled_ = true;
      } else if (e.status() != 0) {
        error_ = e.what();
      }
    }
  } catch (const runtime::Superseded&) {
    // Signed out (or another student) meanwhile: nothing of this reply is theirs.
  } catch (const std::exception& e) {
    if (current()) error_ = e.what();
  }
  // A reset already put the state back to its start.
  if (generation.valid()) {
    loading_ = false;
    changed();
  }
}

// The student's words as the server holds them (after a reinstall or on a new
// machine). A word already scheduled here keeps its local schedule.
asio::awaitable<void> WordsStore::downloadMine(const runtime::Ticket& owner) {
  std::string path = kMinePath;
  net::RequestOptions options;
  options.timeout = kMineTimeout;
  json mine = co_await deps_.api.apiGet(std::move(path), options);
  // The student may have changed during the wait, and what follows writes to the open database.
  owner.check();
  if (!mine.is_object()) co_return;
  // Passed without a date, so that drill_date keeps the value an earlier feed gave it.
  if (mine.contains("words")) storeWords(mine["words"], std::nullopt);
  if (!mine.contains("progress") || !mine["progress"].is_array()) co_return;
  const std::string now = net::isoUtcMillis(deps_.clock.now());
  std::vector<store::SetEntry> batch;
  auto write = [&] {
    if (!batch.empty()) deps_.database.runSet(batch);
    batch.clear();
  };
  for (const auto& p : mine["progress"]) {
    const auto id = runtime::textField(p, "word_id");
    const auto due = runtime::textField(p, "due_on");
    if (!id || !due) continue;
    const auto learned = runtime::textField(p, "learned_on");
    // Server values are fitted to the table: a box of 9 becomes 6 and a missing one 1, missing
    // counts become 0, and learned_on falls back to the due day because the column may not be
    // null.
    batch.push_back(
        {kKeepSchedule,
         {*id, std::clamp<std::int64_t>(runtime::integerField(p, "box").value_or(1), 1, kTopBox),
          *due, runtime::integerField(p, "correct").value_or(0),
          runtime::integerField(p, "wrong").value_or(0), learned.value_or(*due), now}});
    if (batch.size() == kWordBatch) write();
  }
  write();
}

// Upserts words in batches of kWordBatch, passing over items without an id or a word. A given date
// goes both into the drill_date column and into the record itself, so a word read back later still
// carries it.
void WordsStore::storeWords(const json& list, const std::optional<std::string>& date) {
  if (!list.is_array()) return;
  std::vector<store::SetEntry> batch;
  for (const auto& item : list) {
    const auto id = runtime::textField(item, "id");
    const auto word = runtime::textField(item, "word");
    if (!id || !word) continue;
    json record = item;
    if (date) record["date"] = *date;
    batch.push_back({kUpsertWord, {*id, *word, date ? json(*date) : json(), record.dump()}});
    if (batch.size() == kWordBatch) {
      deps_.database.runSet(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) deps_.database.runSet(batch);
}

void WordsStore::refreshLocal() {
  if (!deps_.database.isOpen()) return;
  // Built aside and then moved in, so rows gone from the table also go from local_.
  std::map<std::string, json> local;
  for (auto& row : deps_.database.all("SELECT * FROM word_drills")) {
    const std::string date = runtime::textOr(row, "date");
    local[date] = std::move(row);
  }
  local_ = std::move(local);
  learnedCount_ =
      deps_.database.get("SELECT COUNT(*) AS n FROM word_progress")["n"].get<std::int64_t>();
  // Dates are year-month-day text, so comparing them as text orders them by day; overdue words are
  // counted too.
  dueCount_ =
      deps_.database.get("SELECT COUNT(*) AS n FROM word_progress WHERE due_on <= ?", {today_})["n"]
          .get<std::int64_t>();
  changed();
}

// ---- Word lists ----

json WordsStore::wordsFor(const std::string& date) {
  // The feed comes first; the words table answers for days the feed does not carry, in the order
  // the words were first inserted.
  json words = feedWordsOf(date);
  if (!words.empty() || !deps_.database.isOpen()) return words;
  json out = json::array();
  for (auto& w : records(deps_.database.all(std::string(kStoredRecord) +
                                                " FROM words w WHERE w.drill_date = ? ORDER BY "
                                                "w.rowid",
                                            {date}),
                         {}))
    if (!w.empty()) out.push_back(std::move(w));  // a record spoilt on disk is left out
  return out;
}

json WordsStore::dueWords(std::int64_t limit, const std::optional<std::string>& excluded) {
  if (!deps_.database.isOpen()) return json::array();
  // The excluded date is bound twice, for the IS NULL test and for the comparison. A word without
  // a drill date needs its own test, because NULL <> ? is not true in SQL and would drop it.
  const std::string sql = scheduledSelect({"box", "due_on"}) +
                          "WHERE p.due_on <= ? AND (? IS NULL OR w.drill_date IS NULL OR "
                          "w.drill_date <> ?) ORDER BY p.due_on, p.box LIMIT ?";
  const json skip = excluded ? json(*excluded) : json();
  return records(deps_.database.all(sql, {today_, skip, skip, limit}), {"box", "due_on"});
}

std::string WordsStore::myWords() {
  if (!deps_.database.isOpen()) return "[]";
  const json rows =
      deps_.database.all(scheduledSelect({"box", "due_on", "correct", "wrong", "learned_on"}) +
                         "ORDER BY p.learned_on DESC, w.word");
  // Thousands of words stay text end to end: each record's own JSON with its
  // level added, never a tree of objects built only to be written out again.
  std::size_t size = 2;
  for (const auto& row : rows)
    size += (row["data"].is_string() ? row["data"].get_ref<const std::string&>().size() : 2) + 160;
  std::string out;
  out.reserve(size);  // one allocation: growing a megabyte by doubling costs more than the rest
  out += '[';
  // The level depends on the box alone, so its text is made once for each distinct box and reused
  // for the other rows.
  std::map<std::optional<std::int64_t>, std::string> levels;
  for (const auto& row : rows) {
    const json& box = row["box"];
    const auto boxValue = box.is_number_integer()
                              ? std::optional<std::int64_t>(box.get<std::int64_t>())
                              : std::nullopt;
    auto level = levels.find(boxValue);
    if (level == levels.end())
      level = levels.emplace(boxValue, masteryLevel(boxValue).dump()).first;
    if (out.size() > 1) out += ',';
    appendRecord(out, row, {"box", "due_on", "correct", "wrong", "learned_on"});
    // Takes off the record's closing brace so the level goes inside it: {"box":2} would become
    // {"box":2,"mastery":{...}}. Five columns were just set, so the comma is right even when the
    // stored record was empty.
    out.pop_back();
    out += R"(,"mastery":)";
    out += level->second;
    out += '}';
  }
  out += ']';
  return out;
}

json WordsStore::knownSample(std::int64_t limit) {
  if (!deps_.database.isOpen()) return json::array();
  return records(deps_.database.all(scheduledSelect({}) + "ORDER BY RANDOM() LIMIT ?", {limit}),
                 {});
}

// Due words first, then a top-up from words not yet due, lowest box first and random within a box.
// With a limit of 10 and 4 due, up to 6 are added; the strict > keeps a due word from coming
// twice.
json WordsStore::practiceSet(std::int64_t limit) {
  json words = dueWords(limit);
  const auto missing = limit - static_cast<std::int64_t>(words.size());
  if (missing <= 0 || !deps_.database.isOpen()) return words;
  const std::string sql =
      scheduledSelect({"box", "due_on"}) + "WHERE p.due_on > ? ORDER BY p.box, RANDOM() LIMIT ?";
  for (auto& w : records(deps_.database.all(sql, {today_, missing}), {"box", "due_on"}))
    words.push_back(std::move(w));
  return words;
}

// ---- Drill rows ----

void WordsStore::markLearned(const std::string& date) {
  // INSERT OR REPLACE works by date, so without this test a finished row, with its XP, would be
  // overwritten by 'learned'.
  if (isDone(date)) return;
  deps_.database.run(
      "INSERT OR REPLACE INTO word_drills (date, status, synced) VALUES (?, 'learned', 0)", {date});
  refreshLocal();
}

// Schedules, drill row and outbox item are gathered in entries and written by one runSet. Dated or
// not, a drill moves its words' boxes and is queued for the server; only a dated one not yet done
// adds a drill row and XP.
FinishResult WordsStore::finish(const std::optional<std::string>& date,
                                const std::map<std::string, bool>& results, std::int64_t correct,
                                std::int64_t total) {
  if (correct < 0 || total < 0 || correct > total)
    throw std::invalid_argument("A drill's correct answers must lie between 0 and its total");
  // Worked out afresh, because today_ may date from before midnight.
  const std::string k = progress::studyDate(deps_.clock);
  const std::string t = net::isoUtcMillis(deps_.clock.now());
  // The rows as they are now: a drill finished elsewhere in the app (or
  // before a restart) must not earn its XP twice.
  refreshLocal();

  std::vector<store::SetEntry> entries;
  if (!results.empty()) {
    // One placeholder for each word id, so the ids are bound as values and not written into the
    // SQL.
    std::string marks;
    json ids = json::array();
    for (const auto& [id, right] : results) {
      marks += marks.empty() ? "?" : ", ?";
      ids.push_back(id);
    }
    std::map<std::string, json> previous;
    for (auto& row :
         deps_.database.all("SELECT * FROM word_progress WHERE word_id IN (" + marks + ")", ids)) {
      // The key first: json's assignment takes its value by copy, made before the left side.
      const std::string id = runtime::textOr(row, "word_id");
      previous[id] = std::move(row);
    }
    for (const auto& [id, right] : results) {
      // A word with no row yet is scheduled from null: right puts it in box 2, wrong in box 1.
      const auto it = previous.find(id);
      const json next = scheduleNext(it == previous.end() ? json() : it->second, right, k);
      entries.push_back({kWriteSchedule,
                         {id, next["box"], next["due_on"], next["correct"], next["wrong"],
                          next["learned_on"], t}});
    }
  }

  // The first finish of a date earns XP, 23 for one right answer; repeating it or practising
  // without a date earns 0.
  const bool counts = date && !isDone(*date);
  const std::int64_t xp = counts ? drillXp(correct) : 0;
  if (counts) {
    entries.push_back(
        {"INSERT OR REPLACE INTO word_drills (date, status, correct, total, xp, "
         "study_date, completed_at, synced) VALUES (?, 'done', ?, ?, ?, ?, ?, 0)",
         {*date, correct, total, xp, k, t}});
  }
  json answers = json::array();
  for (const auto& [id, right] : results) answers.push_back({{"w", id}, {"c", right}});
  const std::string itemId = net::newUuid();
  // drill_date is null for a drill that does not count, though its answers are still sent.
  const json payload = {{"id", itemId},
                        {"drill_date", counts ? json(*date) : json()},
                        {"study_date", k},
                        {"completed_at", t},
                        {"correct", correct},
                        {"total", total},
                        {"results", std::move(answers)}};
  // Only the statement is taken from the outbox here, so the item is stored together with the rows
  // it reports.
  entries.push_back(deps_.outbox.statement(kWordResultsItem, payload, itemId));
  deps_.database.runSet(entries);
  // Saved at once: a finished drill must survive whatever happens next.
  deps_.database.flush();

  // Must come before drillStreak(), which reads local_. onQueued() follows the flush, so the item
  // is saved before it is announced.
  refreshLocal();
  deps_.progress.refresh();
  onQueued();
  FinishResult out;
  out.xp = xp;
  out.streak = drillStreak();
  // Overdue words are included. A word just answered wrong is due tomorrow and counts; one moved
  // up to box 2 is due in two days and does not.
  out.dueTomorrow = deps_.database
                        .get("SELECT COUNT(*) AS n FROM word_progress WHERE due_on <= ?",
                             {progress::addDays(k, 1)})["n"]
                        .get<std::int64_t>();
  return out;
}

// The ticket goes first, so a download still waiting finds itself out of date and leaves the
// cleared state alone. The database is not touched.
void WordsStore::reset() {
  generation_.invalidate();
  feed_ = nullptr;
  local_.clear();
  learnedCount_ = 0;
  dueCount_ = 0;
  loading_ = false;
  disabled_ = false;
  error_.reset();
  today_ = progress::studyDate(deps_.clock);
  changed();
}

// ---- Derived values ----

const json* WordsStore::localRow(const std::string& date) const {
  // The pointer leads into local_ and is good only until refreshLocal() or reset() changes the
  // map.
  const auto it = local_.find(date);
  return it == local_.end() ? nullptr : &it->second;
}

// A finished local row wins over the feed's completed entry, so a drill shows as done before the
// server has heard of it. A row that is only 'learned' falls through to the feed. Null means not
// done, which isDone() builds on.
json WordsStore::result(const std::string& date) const {
  if (const json* row = localRow(date); row && runtime::textOr(*row, "status") == "done")
    return *row;
  if (feed_.is_object() && feed_.contains("completed") && feed_["completed"].is_array()) {
    for (const auto& entry : feed_["completed"])
      if (runtime::textOr(entry, "date") == date) return entry;
  }
  return nullptr;
}

bool WordsStore::isDone(const std::string& date) const {
  return !result(date).is_null();
}

// Keyed by date, so of two drills with one date the later stays, while feedWordsOf() gives the
// first.
json WordsStore::drills() const {
  json out = json::object();
  if (!feed_.is_object() || !feed_.contains("drills") || !feed_["drills"].is_array()) return out;
  for (const auto& drill : feed_["drills"]) {
    const auto date = runtime::textField(drill, "date");
    if (date && drill.contains("words") && drill["words"].is_array()) out[*date] = drill["words"];
  }
  return out;
}

json WordsStore::feedWordsOf(const std::string& date) const {
  if (feed_.is_object() && feed_.contains("drills") && feed_["drills"].is_array()) {
    for (const auto& drill : feed_["drills"])
      if (runtime::textOr(drill, "date") == date && drill.contains("words") &&
          drill["words"].is_array())
        return drill["words"];
  }
  return json::array();
}

std::vector<std::string> WordsStore::feedDates() const {
  std::vector<std::string> out;
  if (!feed_.is_object() || !feed_.contains("drills") || !feed_["drills"].is_array()) return out;
  for (const auto& drill : feed_["drills"])
    if (const auto date = runtime::textField(drill, "date")) out.push_back(*date);
  return out;
}

json WordsStore::pool() const {
  if (feed_.is_object() && feed_.contains("pool") && feed_["pool"].is_array()) return feed_["pool"];
  return json::array();
}

json WordsStore::todayWords() const {
  return feedWordsOf(today_);
}

// The order decides: a day without words in the feed is "none" even if it has a drill row, and
// done is tested before learned.
std::string WordsStore::todayStatus() const {
  if (todayWords().empty()) return "none";
  if (isDone(today_)) return "done";
  if (const json* row = localRow(today_); row && runtime::textOr(*row, "status") == "learned")
    return "learned";
  return "new";
}

std::vector<std::string> WordsStore::catchUp() const {
  std::vector<std::string> out;
  for (const auto& date : feedDates())
    if (date < today_ && !isDone(date)) out.push_back(date);
  // Sorting over reverse iterators puts the newest date first.
  std::sort(out.rbegin(), out.rend());
  return out;
}

// The other half of catchUp(): a past feed date is in one list or the other, by isDone().
std::vector<std::string> WordsStore::pastDone() const {
  std::vector<std::string> out;
  for (const auto& date : feedDates())
    if (date < today_ && isDone(date)) out.push_back(date);
  std::sort(out.rbegin(), out.rend());
  return out;
}

int WordsStore::drillStreak() const {
  // A set, because a drill done here and accepted by the server can be in both sources, and its
  // day must count once.
  std::set<std::string> dates;
  if (feed_.is_object() && feed_.contains("completed") && feed_["completed"].is_array()) {
    for (const auto& entry : feed_["completed"])
      if (auto d = runtime::textField(entry, "study_date"); d && !d->empty()) dates.insert(*d);
  }
  for (const auto& [date, row] : local_) {
    if (runtime::textOr(row, "status") != "done") continue;
    // The day the drill was done counts, not the day it was written for: Monday's drill caught up
    // on Wednesday adds Wednesday.
    if (auto d = runtime::textField(row, "study_date"); d && !d->empty()) dates.insert(*d);
  }
  return progress::streakLength(deps_.clock, std::vector<std::string>(dates.begin(), dates.end()));
}

// The figure as of the feed in memory; finish() does not change it, and without a feed it is 0.
std::int64_t WordsStore::drilledToday() const {
  return feed_.is_object() ? runtime::integerField(feed_, "drilled_today").value_or(0) : 0;
}

}  // namespace kestrel::words
