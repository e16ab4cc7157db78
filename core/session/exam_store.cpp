/*
 * Runs one exam or practice session at a time, held in session_ and mirrored in the sessions
 * table. Starting inserts an active row; answering, flagging and moving change memory and arm a
 * delayed save; submitting writes the attempts, counts, score and outbox item as one set.
 * resumeActive() and loadResult() go the other way and build a Session from its row. Changes in
 * memory are announced through changed(), and the notifier then asks for snapshot(). Replacing,
 * submitting or clearing the session cancels the waiting save, which would otherwise act on
 * whatever session_ holds by then.
 */
#include "core/session/exam_store.h"

#include <algorithm>
#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "core/bank/question_stats.h"
#include "core/bank/question_store.h"
#include "core/net/iso_time.h"
#include "core/net/outbox.h"
#include "core/net/uuid.h"
#include "core/progress/progress_store.h"
#include "core/progress/study_date.h"
#include "core/runtime/args.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"
#include "core/session/session_outbox.h"
#include "core/session/session_payload.h"
#include "core/session/session_tables.h"
#include "core/store/database.h"

namespace kestrel::session {

namespace asio = boost::asio;

namespace {

constexpr const char* kInsertSession =
    "INSERT INTO sessions (id, type, subjects, status, question_ids, answers, flagged, "
    "current_index, time_limit, started_at, label) VALUES (?, ?, ?, 'active', ?, '{}', '[]', 0, "
    "?, ?, ?)";
constexpr const char* kDeleteActive = "DELETE FROM sessions WHERE status = 'active'";
constexpr const char* kNewestActive =
    "SELECT * FROM sessions WHERE status = 'active' ORDER BY started_at DESC LIMIT 1";
constexpr const char* kInsertAttempt =
    "INSERT INTO attempts (question_id, subject, topic, correct, session_id, study_date, "
    "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)";
// The placeholders are positional: submit() binds its values in exactly this order, with the id
// last.
constexpr const char* kMarkSubmitted =
    "UPDATE sessions SET status = 'submitted', answers = ?, flagged = ?, submitted_at = ?, "
    "study_date = ?, elapsed = ?, correct = ?, total = ?, score400 = ?, by_subject = ?, xp = ? "
    "WHERE id = ?";

// A JSON column as stored; `fallback` when empty, missing or unreadable, so one
// damaged row never blocks the student's other sessions.
json column(const json& row, const char* name, json fallback) {
  auto it = row.find(name);
  if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return fallback;
  }
  json parsed = json::parse(it->get_ref<const std::string&>(), nullptr, false);
  // The fallback also fixes the expected type: with an array as fallback, a stored object or the
  // text "null" gives the fallback, so callers can iterate or count without another check.
  if (parsed.is_discarded() || parsed.type() != fallback.type()) return fallback;
  return parsed;
}

// Entries that are not text are dropped, so the result may be shorter than the list.
std::vector<std::string> textList(const json& list) {
  std::vector<std::string> out;
  for (const auto& v : list) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// Null, text and floating-point values all read as "no value", not as 0.
std::optional<std::int64_t> optionalInt(const json& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<std::string> optionalText(const json& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An absent value becomes JSON null, both for the page and as a bound SQL value.
json orNull(const std::optional<std::int64_t>& v) {
  return v ? json(*v) : json(nullptr);
}
json orNull(const std::optional<std::string>& v) {
  return v ? json(*v) : json(nullptr);
}

}  // namespace

ExamStore::ExamStore(ExamDeps deps) : deps_(deps) {
  deps_.database.ownTables(sessionTables());
  // submit() queues its item under this same kind, so the registration has to be in place before
  // the first submission.
  deps_.outbox.registerKind(kSessionItem, sessionOutboxKind(deps_.database));
}

ExamStore::~ExamStore() = default;

// The handlers keep a bare `this`, so the store must still exist whenever the table calls one of
// them. Argument checks throw before a handler reaches the store's own method, so a bad call
// changes nothing.
void ExamStore::registerOperations(runtime::CommandTable& table) {
  using runtime::requireInteger;
  using runtime::requireString;
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("startMock", [this] { return startMock(); })
      .op("startPractice",
          [this](const json& args) {
            return startPractice({runtime::optionalString(args, "subject"),
                                  runtime::optionalString(args, "topic"),
                                  runtime::optionalInteger(args, "year"),
                                  runtime::optionalString(args, "difficulty"),
                                  runtime::optionalInteger(args, "limit")});
          })
      .op("startWeakAreaDrill",
          [this](const json& args) {
            std::vector<TopicPair> topics;
            // A missing or null "topics" passes an empty list on; any other value that is not a
            // list is refused. One malformed pair refuses the whole call.
            if (args.contains("topics") && !args["topics"].is_null()) {
              if (!args["topics"].is_array())
                throw std::invalid_argument(
                    "Missing or invalid argument \"topics\": expected a list of {subject, topic}");
              for (const auto& pair : args["topics"])
                topics.push_back({requireString(pair, "subject"), requireString(pair, "topic")});
            }
            return startWeakAreaDrill(std::move(topics));
          })
      .op("resumeActive", [this] { return resumeActive(); })
      .op("activeSummary", [this] { return activeSummary(); })
      .op("abandon", [this] { abandon(); })
      .op("persistNow", [this] { persistNow(); })
      .op("answer",
          [this](const json& args) {
            answer(requireString(args, "questionId"), requireInteger(args, "optionIndex"));
          })
      .op("toggleFlag", [this](const json& args) { toggleFlag(requireString(args, "questionId")); })
      .op("goTo", [this](const json& args) { goTo(requireInteger(args, "index")); })
      .op("next", [this] { next(); })
      .op("prev", [this] { prev(); })
      .op("submit", [this] { return submit(); })
      .op("history",
          [this](const json& args) {
            return history(runtime::optionalString(args, "type"),
                           runtime::optionalCount(args, "limit").value_or(20));
          })
      .op("loadResult",
          [this](const json& args) { return loadResult(requireString(args, "sessionId")); })
      .op("clearSession", [this] { clearSession(); })
      .op("sessionXp",
          [](const json& args) {
            return sessionXp(requireInteger(args, "correct"), requireInteger(args, "total"));
          })
      .op("sessionTypes", [] { return sessionTypesJson(); });
}

json ExamStore::snapshot() const {
  // The same keys as with a session, so a reader need not test for their presence.
  if (!session_) {
    return {{"session", nullptr}, {"currentQuestion", nullptr}, {"totalQuestions", 0},
            {"answeredCount", 0}, {"flaggedCount", 0},          {"flagged", json::array()},
            {"deadline", nullptr}};
  }
  const Session& s = *session_;
  const auto index = static_cast<std::size_t>(s.currentIndex);
  // Only the current question travels with the state; the session is written without its question
  // list. An index outside the list gives null.
  json current = index < s.questions.size() ? s.questions[index] : json(nullptr);
  return {{"session", sessionJson(s, /*withQuestions=*/false)},
          {"currentQuestion", std::move(current)},
          {"totalQuestions", s.questions.size()},
          {"answeredCount", s.answeredCount()},
          {"flaggedCount", s.flagged.size()},
          {"flagged", s.flagged},
          {"deadline", orNull(s.deadline())}};
}

void ExamStore::changed() {
  deps_.state.changed(kTarget);
}

// The database comes first and memory second. If runSet() throws, session_ and its waiting
// autosave are untouched and the earlier session goes on.
json ExamStore::startSession(StartRequest request) {
  Session s;
  s.id = net::newUuid();
  s.type = std::move(request.type);
  s.subjects = std::move(request.subjects);
  s.label = std::move(request.label);
  s.questions = std::move(request.questions);
  s.timeLimit = request.timeLimit;
  s.startedAt = net::isoUtcMillis(deps_.clock.now());

  // The row keeps only the ids, in order; resumeActive() and loadResult() fetch the questions from
  // the bank again.
  json ids = json::array();
  for (const auto& id : s.questionIds()) ids.push_back(id);
  // Replacing the older active row and inserting the new one together: a failed
  // insert must not cost the student the session they had.
  deps_.database.runSet({{kDeleteActive, json::array()},
                         {kInsertSession,
                          {s.id, s.type, json(s.subjects).dump(), ids.dump(), orNull(s.timeLimit),
                           s.startedAt, orNull(s.label)}}});

  // A save armed for the earlier session must not fire for the new one.
  cancelAutosave();
  session_ = std::move(s);
  changed();
  return sessionJson(*session_);
}

json ExamStore::resumeActive() {
  // The session in memory wins over its row, since it may hold answers the autosave has not
  // written yet. A submitted one does not count and is replaced below.
  if (session_ && session_->active()) return sessionJson(*session_);
  const json row = deps_.database.get(kNewestActive);
  if (row.is_null()) return nullptr;
  const std::string id = row.value("id", std::string());
  json questions =
      deps_.questions.loadQuestions(textList(column(row, "question_ids", json::array())));
  if (questions.empty()) {
    // Nothing of it is left in the bank: it can never be sat again.
    deps_.database.run("DELETE FROM sessions WHERE id = ?", {id});
    return nullptr;
  }
  Session s = rebuild(row, std::move(questions));
  s.status = "active";
  const auto last = static_cast<std::int64_t>(s.questions.size()) - 1;
  // The bank may return fewer questions than the row lists, so the stored position is fitted to
  // what is left: position 39 with 35 questions left becomes 34. The empty case has returned
  // above, so `last` is at least 0.
  s.currentIndex = std::clamp<std::int64_t>(optionalInt(row, "current_index").value_or(0), 0, last);
  cancelAutosave();
  session_ = std::move(s);
  changed();
  return sessionJson(*session_);
}

// Fills what active and submitted sessions share. The caller sets the status and, for a submitted
// session, the result and the figures that go with it.
Session ExamStore::rebuild(const json& row, json questions) const {
  Session s;
  s.id = row.value("id", std::string());
  s.type = row.value("type", std::string());
  s.subjects = textList(column(row, "subjects", json::array()));
  s.label = optionalText(row, "label");
  s.questions = std::move(questions);
  s.answers = column(row, "answers", json::object());
  s.flagged = textList(column(row, "flagged", json::array()));
  s.timeLimit = optionalInt(row, "time_limit");
  s.startedAt = row.value("started_at", std::string());
  return s;
}

// Reads the row and not session_, so answers still waiting for the autosave are not counted yet.
// `total` is the number of stored ids, whether or not the bank still has those questions. It loads
// no questions and leaves session_ alone.
json ExamStore::activeSummary() {
  if (!deps_.database.isOpen()) return nullptr;
  const json row = deps_.database.get(
      "SELECT id, type, started_at, time_limit, question_ids, answers FROM sessions "
      "WHERE status = 'active' ORDER BY started_at DESC LIMIT 1");
  if (row.is_null()) return nullptr;
  return {{"id", row["id"]},
          {"type", row["type"]},
          {"startedAt", row["started_at"]},
          {"timeLimit", row["time_limit"]},
          {"total", column(row, "question_ids", json::array()).size()},
          {"answered", column(row, "answers", json::object()).size()}};
}

void ExamStore::abandon() {
  std::optional<std::string> id;
  // Copied before clearSession() destroys the session it comes from.
  if (session_) id = session_->id;
  clearSession();
  if (id) {
    // The status condition protects history: abandoning while a submitted session is on screen
    // clears it from memory but keeps its row.
    deps_.database.run("DELETE FROM sessions WHERE id = ? AND status = 'active'", {*id});
  } else {
    // With nothing in memory, every unfinished row goes, not just the newest.
    deps_.database.run(kDeleteActive);
  }
}

void ExamStore::persistNow() {
  // Comes before the early return and the write, so a waiting save is dropped in either case and
  // the next change can arm a new one.
  cancelAutosave();
  // Submitted rows are never rewritten from here, and a closed database makes the call do nothing.
  if (!session_ || !session_->active() || !deps_.database.isOpen()) return;
  deps_.database.run("UPDATE sessions SET answers = ?, flagged = ?, current_index = ? WHERE id = ?",
                     {session_->answers.dump(), json(session_->flagged).dump(),
                      session_->currentIndex, session_->id});
}

void ExamStore::answer(const std::string& questionId, std::int64_t optionIndex) {
  if (!session_ || !session_->active()) return;
  // Keyed by question id, so a second answer to the same question replaces the first.
  session_->answers[questionId] = optionIndex;
  scheduleAutosave();
  changed();
}

void ExamStore::toggleFlag(const std::string& questionId) {
  if (!session_) return;
  auto& flagged = session_->flagged;
  auto it = std::find(flagged.begin(), flagged.end(), questionId);
  if (it != flagged.end()) {
    flagged.erase(it);
  } else {
    flagged.push_back(questionId);
  }
  scheduleAutosave();
  changed();
}

// Also moves within a submitted session; the position then changes in memory only, because
// persistNow() skips sessions that are not active.
void ExamStore::goTo(std::int64_t index) {
  if (!session_) return;
  const auto last = static_cast<std::int64_t>(session_->questions.size()) - 1;
  // next() and prev() rely on this clamp: with 40 questions, next() at 39 asks for 40 and stays at
  // 39, and prev() at 0 asks for -1 and stays at 0.
  session_->currentIndex = last < 0 ? 0 : std::clamp<std::int64_t>(index, 0, last);
  scheduleAutosave();
  changed();
}

void ExamStore::next() {
  if (session_) goTo(session_->currentIndex + 1);
}

void ExamStore::prev() {
  if (session_) goTo(session_->currentIndex - 1);
}

// Scores the session, writes everything that follows from it in one set, and only then changes
// memory. Submitting again returns the submitted session without writing, so attempts and counts
// are not added twice.
json ExamStore::submit() {
  if (!session_) return nullptr;
  if (!session_->active()) return sessionJson(*session_);
  cancelAutosave();
  Session& s = *session_;

  // One reading of the clock serves the submit time, the study date and the time used, so they
  // cannot disagree around midnight.
  const auto now = deps_.clock.now();
  const std::string submittedAt = net::isoUtcMillis(now);
  const std::string studyDate = progress::studyDate(deps_.clock, now);
  const ScoreRecord score = scoreSession(s.questions, s.answers);
  const auto started = net::parseIsoTimestamp(s.startedAt);
  // An unreadable start time is replaced by `now`, so the calculation starts from no elapsed time.
  const std::int64_t used = timeUsed(started.value_or(now), now, s.timeLimit);
  const std::int64_t xp = sessionXp(score.correct, score.total);

  std::vector<store::SetEntry> batch;
  // The three extra places are for the question counts, the session update and the outbox item;
  // rows from submitRows_ may still make the batch grow.
  batch.reserve(s.questions.size() + 3);
  json tallies = json::array();
  for (const auto& q : s.questions) {
    const std::string id = q.value("id", std::string());
    auto chosen = s.answers.find(id);
    // Unanswered questions leave no attempt and no count. With five questions, four answered and
    // three right, the batch gets four attempts, three of them with correct = 1.
    if (chosen == s.answers.end() || chosen->is_null()) continue;
    const json& correctIndex = q.contains("correctIndex") ? q["correctIndex"] : json();
    // Both sides must be integers, so a question without a correctIndex is recorded as wrong.
    const bool right = chosen->is_number_integer() && correctIndex.is_number_integer() &&
                       chosen->get<std::int64_t>() == correctIndex.get<std::int64_t>();
    batch.push_back({kInsertAttempt,
                     {id, q.value("subject", std::string()),
                      q.contains("topic") && q["topic"].is_string() ? q["topic"] : json(nullptr),
                      right ? 1 : 0, s.id, studyDate, submittedAt}});
    tallies.push_back({id, 1, right ? 1 : 0});
  }
  if (!tallies.empty()) batch.push_back(bank::countAnswers(std::move(tallies)));
  batch.push_back({kMarkSubmitted,
                   {s.answers.dump(), json(s.flagged).dump(), submittedAt, studyDate, used,
                    score.correct, score.total, score.score400, bySubjectText(score), xp, s.id}});
  // Part of the same set, so a session is never marked submitted without its item being queued,
  // nor queued without being marked. The key is derived from the session id.
  batch.push_back(deps_.outbox.statement(
      kSessionItem, sessionPayload(s, submittedAt, studyDate, used), "session:" + s.id));
  // Other areas add their own rows to the set here. They see the session before its status and
  // result are updated, and an exception from one of them leaves the database as it was.
  for (const auto& rows : submitRows_) {
    for (auto& entry : rows(s, studyDate)) batch.push_back(std::move(entry));
  }
  try {
    deps_.database.runSet(batch);
  } catch (...) {
    // Nothing was written and the session stays active; keep the answers that
    // were waiting for the cancelled autosave on their way to disk.
    scheduleAutosave();
    throw;
  }
  deps_.database.flush();

  // Only after the write has succeeded, because the status decides whether answers are still
  // accepted and saved.
  s.status = "submitted";
  s.submittedAt = submittedAt;
  s.result = score;
  changed();

  // The student sees the result at once; figures and delivery follow on their own.
  asio::post(deps_.executor, [this, alive = lifetime_.ticket()] {
    // The store may be destroyed before this handler runs. The ticket turns invalid with
    // lifetime_, so it must be tested before `this` is used.
    if (!alive) return;
    // Each step has its own try, so a failed refresh stops neither the other one nor onQueued().
    try {
      deps_.progress.refresh();
    } catch (const std::exception& e) {
      runtime::logLine("exam", std::string("progress refresh failed: ") + e.what());
    }
    try {
      deps_.questions.refreshStats();
    } catch (const std::exception& e) {
      runtime::logLine("exam", std::string("question counts refresh failed: ") + e.what());
    }
    onQueued();
  });
  return sessionJson(s);
}

json ExamStore::history(const std::optional<std::string>& type, std::int64_t limit) {
  if (!deps_.database.isOpen()) return json::array();
  std::string sql =
      "SELECT id, type, subjects, submitted_at, study_date, correct, total, score400, xp, synced, "
      "label "
      "FROM sessions WHERE status = 'submitted'";
  json values = json::array();
  // An empty type means the same as none: sessions of every type.
  if (type && !type->empty()) {
    sql += " AND type = ?";
    values.push_back(*type);
  }
  sql += " ORDER BY submitted_at DESC LIMIT ?";
  // Bound after the optional type, in the order of the placeholders.
  values.push_back(limit);
  json rows = deps_.database.all(sql, values);
  for (auto& row : rows) row["subjects"] = column(row, "subjects", json::array());
  return rows;
}

json ExamStore::loadResult(const std::string& sessionId) {
  const json row = deps_.database.get(
      "SELECT * FROM sessions WHERE id = ? AND status = 'submitted'", {sessionId});
  // The session just submitted is answered from memory, with its questions and result as they were
  // scored; the row adds only the figures kept there.
  if (session_ && session_->id == sessionId && !session_->active()) {
    // A copy, so that the marks of a loaded result do not end up in session_ and its snapshots.
    Session copy = *session_;
    copy.loaded = true;
    copy.elapsed = row.is_null() ? std::nullopt : optionalInt(row, "elapsed");
    copy.xp = row.is_null() ? std::nullopt : optionalInt(row, "xp");
    copy.synced = row.is_null() ? 0 : optionalInt(row, "synced").value_or(0);
    return sessionJson(copy);
  }
  if (row.is_null()) return nullptr;
  // Scored again from the questions still in the bank, not from the stored figures.
  const auto ids = textList(column(row, "question_ids", json::array()));
  // Questions the bank no longer returns are missing here, and so from the score worked out below.
  // A row without readable ids gives an empty list without asking the bank.
  Session s = rebuild(row, ids.empty() ? json::array() : deps_.questions.loadQuestions(ids));
  s.status = "submitted";
  s.submittedAt = optionalText(row, "submitted_at");
  s.result = scoreSession(s.questions, s.answers);
  s.loaded = true;
  s.elapsed = optionalInt(row, "elapsed");
  s.xp = optionalInt(row, "xp");
  s.synced = optionalInt(row, "synced").value_or(0);
  return sessionJson(s);
}

// Clears memory only. The row of an active session stays and resumeActive() can bring it back as
// last saved, so a caller who needs the newest changes on disk must save before this.
void ExamStore::clearSession() {
  cancelAutosave();
  if (!session_) return;
  session_.reset();
  changed();
}

void ExamStore::cancelAutosave() {
  // This does not wake the sleeping coroutine, which took a ticket but no cancellation. It sleeps
  // to the end, finds its ticket invalid and leaves.
  autosave_.invalidate();
  autosavePending_ = false;
}

void ExamStore::persistPending() {
  // Without a waiting save the row is already up to date or there is nothing to write.
  if (!autosavePending_) return;
  try {
    persistNow();
  } catch (const std::exception& e) {
    runtime::logLine("exam", std::string("saving the last answers failed: ") + e.what());
  }
}

void ExamStore::scheduleAutosave() {
  // The first change starts the delay and later ones do not extend it. persistNow() writes the
  // state at the moment it runs, so changes made during the wait are saved with it, and steady
  // answering cannot put the save off for ever.
  if (autosavePending_) return;
  autosavePending_ = true;
  asio::co_spawn(
      deps_.executor,
      [this, ticket = autosave_.ticket()]() -> asio::awaitable<void> {
        co_await deps_.timers.sleep(kAutosaveDelay);
        // Tested before any member is used after the wait: the save may have been cancelled, or
        // the store destroyed together with autosave_.
        if (!ticket) co_return;
        try {
          // This invalidates the coroutine's own ticket, which does no harm since the test is
          // behind it, and clears the pending mark so the next change arms a new save.
          persistNow();
        } catch (const std::exception& e) {
          runtime::logLine("exam", std::string("autosave failed: ") + e.what());
        }
      },
      asio::detached);
}

}  // namespace kestrel::session
