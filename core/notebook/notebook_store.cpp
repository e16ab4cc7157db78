/*
 * Keeps the questions a student got wrong in the mistakes table and schedules them for review by
 * box and due date. Misses arrive by two paths: submitRows hands rows to the exam store when a
 * session is submitted, and recordAnswers writes its own. refresh drops outdated rows, recounts,
 * and caches the totals that snapshot reports, so list and startReview call it before they query.
 * A review is an ordinary practice session recognised by its label, and only there do right
 * answers move a question on.
 */
#include "core/notebook/notebook_store.h"

#include <algorithm>
#include <map>

#include "core/bank/question_store.h"
#include "core/bank/question_versions.h"
#include "core/bank/topic_labels.h"
#include "core/notebook/notebook_tables.h"
#include "core/progress/box_schedule.h"
#include "core/progress/study_date.h"
#include "core/runtime/args.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"
#include "core/session/exam_store.h"

namespace kestrel::notebook {

namespace {

// A miss enters the first box (or goes back to it), at the version the bank
// holds now; a question the bank does not hold is not entered.
constexpr const char* kMissed =
    "INSERT INTO mistakes (question_id, subject, topic, version, box, due_on, added_on, "
    "wrong_count, session_id) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?) ON CONFLICT (question_id) DO "
    "UPDATE SET subject = excluded.subject, topic = excluded.topic, version = excluded.version, "
    "box = excluded.box, due_on = excluded.due_on, wrong_count = wrong_count + 1, "
    "session_id = excluded.session_id";
// Leaves session_id and wrong_count alone, so a moved question still names the session it was last
// missed in.
constexpr const char* kMoved = "UPDATE mistakes SET box = ?, due_on = ? WHERE question_id = ?";
constexpr const char* kLearned = "DELETE FROM mistakes WHERE question_id = ?";
constexpr const char* kForgotten = "DELETE FROM mistakes WHERE question_id = ?";

// The answer given to `question`: right, wrong, or none when unanswered.
std::optional<bool> verdict(const json& question, const json& answers) {
  // No verdict is different from wrong: callers skip a question without one, so leaving it
  // unanswered neither enters it nor moves it.
  if (!question.is_object() || !answers.is_object()) return std::nullopt;
  const std::string id = question.value("id", std::string());
  const auto chosen = answers.find(id);
  if (id.empty() || chosen == answers.end() || !chosen->is_number_integer()) return std::nullopt;
  const auto correct = question.find("correctIndex");
  if (correct == question.end() || !correct->is_number_integer()) return std::nullopt;
  return chosen->get<std::int64_t>() == correct->get<std::int64_t>();
}

// Parameters for kMissed, bound by position, so the order here must follow its column list.
// wrong_count is missing because the SQL sets it: 1 on the first miss, then one more each time. On
// a repeat miss added_on is passed but not updated, so the row keeps the day it was first entered.
json missed(const std::string& id, const bank::QuestionVersion& held, const std::string& today,
            const json& sessionId) {
  return {id,
          held.subject,
          held.topic ? json(*held.topic) : json(nullptr),
          held.version,
          progress::kFirstBox,
          progress::dueAfter(progress::kFirstBox, today),
          today,
          sessionId};
}

// startReview sets this same type and label; changing either in one place only would stop right
// answers in reviews from moving questions.
bool isReview(const session::Session& s) {
  return s.type == "practice" && s.label && *s.label == kReviewLabel;
}

}  // namespace

// The callback holds a bare this, so the store must stay at the same address for as long as the
// exam store may call it.
NotebookStore::NotebookStore(NotebookDeps deps) : deps_(deps) {
  deps_.database.ownTables(notebookTables());
  deps_.exam.addSubmitRows(
      [this](const session::Session& s, const std::string& today) { return submitRows(s, today); });
}

void NotebookStore::registerOperations(runtime::CommandTable& table) {
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("refresh", [this] { refresh(); })
      .op("list", [this] { return list(); })
      .op("startReview", [this] { return startReview(); })
      .op("sessionSummary", [this](const json& args) {
        return sessionSummary(runtime::requireString(args, "sessionId"));
      });
}

// Gives the cached counts without touching the database; they are as fresh as the last refresh or
// reset.
json NotebookStore::snapshot() const {
  return {{"due", due_}, {"total", total_}, {"nextDueOn", nextDueOn_}};
}

std::string NotebookStore::today() const {
  return progress::studyDate(deps_.clock);
}

void NotebookStore::changed() {
  deps_.state.changed(kTarget);
}

// Removes rows whose question has left the bank or changed version there: a row saved at version 3
// goes once the bank holds 4. Its box and wrong count go with it, so a later miss starts afresh.
void NotebookStore::dropStale() {
  const json held = deps_.database.all("SELECT question_id, version FROM mistakes");
  std::vector<std::string> ids;
  for (const auto& row : held) ids.push_back(row.value("question_id", std::string()));
  const auto bank = bank::versionsOf(deps_.database, ids);
  std::vector<store::SetEntry> gone;
  for (const auto& row : held) {
    const std::string id = row.value("question_id", std::string());
    const auto found = bank.find(id);
    if (found == bank.end() || found->second.version != row.value("version", std::int64_t{0}))
      gone.push_back({kForgotten, {id}});
  }
  if (!gone.empty()) deps_.database.runSet(gone);
}

void NotebookStore::refresh() {
  // With the database closed the cached counts stay as they were and no change is announced.
  if (!deps_.database.isOpen()) return;
  dropStale();
  const std::string day = today();
  // With rows due on days 3, 5 and 8 and today being 5, total is 3, due is 2 and next is 8. SUM
  // over an empty table is null, hence the COALESCE; next stays null when nothing lies ahead.
  const json row = deps_.database.get(
      "SELECT COUNT(*) AS total, COALESCE(SUM(due_on <= ?), 0) AS due, "
      "MIN(CASE WHEN due_on > ? THEN due_on END) AS next FROM mistakes",
      {day, day});
  due_ = row.value("due", std::int64_t{0});
  total_ = row.value("total", std::int64_t{0});
  nextDueOn_ = row.contains("next") ? row["next"] : json(nullptr);
  changed();
}

json NotebookStore::list() {
  refresh();
  const std::string day = today();
  const json rows = deps_.database.all(
      "SELECT subject, topic, COUNT(*) AS total, SUM(due_on <= ?) AS due, "
      "MIN(CASE WHEN due_on > ? THEN due_on END) AS next FROM mistakes "
      "GROUP BY subject, topic ORDER BY subject, topic IS NULL, topic",
      {day, day});
  json subjects = json::array();
  for (const auto& row : rows) {
    const std::string subject = row.value("subject", std::string());
    // Works because the query orders by subject, so the rows of a subject are adjacent. Without
    // that order a subject would appear as several groups. Rows with no topic sort last within
    // their subject.
    if (subjects.empty() || subjects.back()["subject"] != subject) {
      subjects.push_back({{"subject", subject},
                          {"due", 0},
                          {"total", 0},
                          {"nextDueOn", nullptr},
                          {"topics", json::array()}});
    }
    json& group = subjects.back();
    const json topic = row.contains("topic") ? row["topic"] : json(nullptr);
    const std::int64_t due = row.value("due", std::int64_t{0});
    const std::int64_t total = row.value("total", std::int64_t{0});
    const json next = row.contains("next") ? row["next"] : json(nullptr);
    // Topic counts add up to the subject's: 2 due of 3 and 1 due of 4 make 3 due of 7.
    group["due"] = group["due"].get<std::int64_t>() + due;
    group["total"] = group["total"].get<std::int64_t>() + total;
    // Keeps the earliest coming date among the topics. Dates compare as text, here and in the SQL,
    // so the study date's form must sort in date order.
    if (next.is_string() && (group["nextDueOn"].is_null() || next < group["nextDueOn"]))
      group["nextDueOn"] = next;
    group["topics"].push_back(
        {{"topic", topic},
         {"label", topic.is_string() ? bank::topicLabel(subject, topic.get<std::string>())
                                     : std::string("Other questions")},
         {"due", due},
         {"total", total},
         {"nextDueOn", next}});
  }
  return {{"today", day},
          {"due", due_},
          {"total", total_},
          {"nextDueOn", nextDueOn_},
          {"subjects", std::move(subjects)}};
}

json NotebookStore::startReview() {
  refresh();
  // Longest overdue first, then the lowest box, then the earliest added; question_id settles ties
  // so the same rows always give the same choice.
  const json rows = deps_.database.all(
      "SELECT question_id FROM mistakes WHERE due_on <= ? "
      "ORDER BY due_on, box, added_on, question_id LIMIT ?",
      {today(), kReviewSize});
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.value("question_id", std::string()));
  json questions = ids.empty() ? json::array() : deps_.questions.loadQuestions(ids);
  // Also covers ids that were found but for which no question could be loaded, so a session never
  // starts empty.
  if (questions.empty()) {
    throw runtime::NoQuestionsError(
        "EMPTY", "No mistakes are due for review. Questions you miss come back here.");
  }
  // Each subject once, in the order the questions bring them up. Collected before questions is
  // moved into the session below.
  std::vector<std::string> subjects;
  for (const auto& q : questions) {
    const std::string subject = q.value("subject", std::string());
    if (std::find(subjects.begin(), subjects.end(), subject) == subjects.end())
      subjects.push_back(subject);
  }
  return deps_.exam.startSession(
      {"practice", std::move(subjects), std::move(questions), std::nullopt, kReviewLabel});
}

// Counts questions whose latest recorded miss was in this session and that are still in the first
// box. A later miss elsewhere overwrites session_id, so the count for an older session can shrink.
// With none saved, firstDueOn is null.
json NotebookStore::sessionSummary(const std::string& sessionId) {
  const json row = deps_.database.get(
      "SELECT COUNT(*) AS saved, MIN(due_on) AS first FROM mistakes WHERE session_id = ? "
      "AND box = ?",
      {sessionId, progress::kFirstBox});
  return {{"saved", row.value("saved", std::int64_t{0})},
          {"firstDueOn", row.contains("first") ? row["first"] : json(nullptr)}};
}

// Builds the rows without writing them, and leaves the cached counts untouched until the next
// refresh. A wrong answer counts in any session; a right one matters only in a review.
std::vector<store::SetEntry> NotebookStore::submitRows(const session::Session& s,
                                                       const std::string& today) const {
  std::vector<store::SetEntry> rows;
  const bool review = isReview(s);
  std::map<std::string, int> boxes;
  if (review) {
    // Read only for a review, since the boxes serve right answers alone.
    for (const auto& row : deps_.database.all("SELECT question_id, box FROM mistakes"))
      boxes[row.value("question_id", std::string())] = row.value("box", progress::kFirstBox);
  }
  std::vector<std::string> ids;
  for (const auto& q : s.questions) ids.push_back(q.value("id", std::string()));
  const auto bank = bank::versionsOf(deps_.database, ids);
  for (const auto& q : s.questions) {
    const auto right = verdict(q, s.answers);
    if (!right) continue;
    const std::string id = q.value("id", std::string());
    if (!*right) {
      // Uses the version the bank holds now, not the session's copy; otherwise dropStale could
      // remove the new row at the next refresh.
      if (const auto held = bank.find(id); held != bank.end())
        rows.push_back({kMissed, missed(id, held->second, today, s.id)});
      continue;
    }
    // Outside a review a right answer leaves a missed question's schedule alone.
    const auto held = boxes.find(id);
    // A review question may have lost its row since the review began, and then there is nothing to
    // move.
    if (!review || held == boxes.end()) continue;
    const progress::BoxMove move = progress::moveBox(held->second, true);
    // A right answer beyond the last box ends the schedule and deletes the row; missing the
    // question again would enter it as new.
    if (move.pastLast) {
      rows.push_back({kLearned, {id}});
    } else {
      rows.push_back({kMoved, {move.box, progress::dueAfter(move.box, today), id}});
    }
  }
  return rows;
}

// Takes answers keyed by question id, given outside a submitted session. Only misses are stored;
// right answers leave the schedule alone.
void NotebookStore::recordAnswers(const json& answers) {
  if (!deps_.database.isOpen() || !answers.is_object()) return;
  std::vector<std::string> ids;
  for (const auto& [id, chosen] : answers.items()) ids.push_back(id);
  // Judged against the bank's own copy: a play set need not carry the answers.
  const json questions = ids.empty() ? json::array() : deps_.questions.loadQuestions(ids);
  const std::string day = today();
  const auto bank = bank::versionsOf(deps_.database, ids);
  std::vector<store::SetEntry> rows;
  for (const auto& q : questions) {
    const auto right = verdict(q, answers);
    const std::string id = q.value("id", std::string());
    const auto held = bank.find(id);
    // The null session id replaces any earlier one, so sessionSummary no longer counts this
    // question for the session that missed it before.
    if (right && !*right && held != bank.end())
      rows.push_back({kMissed, missed(id, held->second, day, nullptr)});
  }
  // Nothing missed means no write, no recount and no change notice.
  if (rows.empty()) return;
  deps_.database.runSet(rows);
  refresh();
}

// Clears the cached counts only; rows in the mistakes table stay, and the next refresh with an
// open database counts them again.
void NotebookStore::reset() {
  due_ = 0;
  total_ = 0;
  nextDueOn_ = nullptr;
  changed();
}

}  // namespace kestrel::notebook
