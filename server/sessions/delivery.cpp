/*
 * Turns one session sent by the app into a stored row or a refusal with a message. deliverSession
 * settles the id first: an unusable id, or one held by another student, is refused, and one this
 * student already delivered is acknowledged without being scored again. A new id goes to
 * scoreSession, which stops at the first bad field and otherwise counts the right answers against
 * the bank. Only a session without an error gets XP and an insert. The caller owns the transaction
 * around these steps.
 */
#include "sessions/delivery.h"

#include <cctype>
#include <set>

#include "bank/bank.h"
#include "common/clock.h"
#include "progress/progress.h"

namespace devserver {

using json = nlohmann::json;

namespace {

constexpr size_t kMaxAnswers = 200;

// The dash is allowed so that UUIDs pass. Taking each character as unsigned char matters because
// std::isalnum is undefined for negative values.
bool isSessionId(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '-') return false;
  return true;
}

// After a failure the other fields hold whatever was read up to then, so test error before using
// them.
struct Scored {
  std::string error;  // why the session cannot be valid; empty when it is
  std::string type, studyDate, submittedAt;
  int correct = 0, total = 0;
};

constexpr int64_t kDayMs = 86400000;

// The study date is the student's local calendar day, which can lie one day
// either side of the server's UTC day; anything further off is not a day this
// student could have studied (before the account existed, or still to come).
bool plausibleStudyDay(int64_t day, int64_t createdMs, int64_t nowMs) {
  // Integer division cuts both times down to UTC day numbers. An account created on 2025-03-01 is
  // day 20148, so the first day allowed is 20147, 28 February; with the clock on 10 March, day
  // 20157, the last is 20158, 11 March.
  const int64_t first = createdMs / kDayMs - 1, last = nowMs / kDayMs + 1;
  return day >= first && day <= last;
}

// Checks one delivered session and scores it against the bank.
Scored scoreSession(const json& s, const Bank& bank, int64_t createdMs, int64_t nowMs) {
  // The session must be an object here, which deliverSession has settled by finding a string id in
  // it. Each read by key follows a contains check, because reading a missing key from a const json
  // is undefined.
  Scored out;
  auto fail = [&](const std::string& why) {
    out.error = why;
    return out;
  };
  static const std::set<std::string> kTypes = {"mock", "practice", "weak-areas", "challenge"};
  if (!s.contains("type") || !s["type"].is_string() || !kTypes.count(s["type"].get<std::string>()))
    return fail("Unknown session type.");
  out.type = s["type"];
  if (!s.contains("subjects") || !s["subjects"].is_array() || s["subjects"].size() > 4)
    return fail("Subjects are not valid.");
  for (const auto& sub : s["subjects"])
    if (!sub.is_string() || !isSubjectId(sub.get<std::string>()))
      return fail("Subjects are not valid.");
  if (!s.contains("study_date") || !s["study_date"].is_string())
    return fail("The study date is not valid.");
  auto day = parseStudyDate(s["study_date"].get<std::string>());
  if (!day) return fail("The study date is not valid.");
  if (!plausibleStudyDay(*day, createdMs, nowMs))
    return fail("The study date is outside the time this account has existed.");
  out.studyDate = s["study_date"];
  auto when = [&](const char* key) -> std::optional<int64_t> {
    if (!s.contains(key) || !s[key].is_string()) return std::nullopt;
    return parseIsoUtc(s[key].get<std::string>());
  };
  auto started = when("started_at"), submitted = when("submitted_at");
  // Equal times pass, so a session of no length is allowed.
  if (!started || !submitted || *started > *submitted)
    return fail("The session times are not valid.");
  // A submission up to 24 hours ahead of the server's clock still passes, so a device clock
  // running fast does not lose the session.
  if (*submitted > nowMs + kDayMs) return fail("The session was submitted in the future.");
  out.submittedAt = s["submitted_at"];
  if (!s.contains("time_used") || !s["time_used"].is_number_integer() ||
      s["time_used"].get<int64_t>() < 0)
    return fail("The time used is not valid.");
  int64_t used = s["time_used"].get<int64_t>();
  // A missing or null limit means the session was untimed. Using exactly the whole limit is
  // accepted.
  if (s.contains("time_limit") && !s["time_limit"].is_null()) {
    if (!s["time_limit"].is_number_integer() || s["time_limit"].get<int64_t>() <= 0)
      return fail("The time limit is not valid.");
    if (used > s["time_limit"].get<int64_t>()) return fail("The time used exceeds the time limit.");
  }
  if (!s.contains("answers") || !s["answers"].is_array() || s["answers"].empty() ||
      s["answers"].size() > kMaxAnswers)
    return fail("The answers are not valid.");
  std::set<std::string> seen;
  for (const auto& a : s["answers"]) {
    if (!a.is_object() || !a.contains("q") || !a["q"].is_string() ||
        a["q"].get<std::string>().size() > 64)
      return fail("The answers are not valid.");
    if (!seen.insert(a["q"].get<std::string>()).second)
      return fail("A question is answered twice.");
    // An unanswered question stays in the total and earns nothing: 12 entries with 3 right and 2
    // left blank score 3 of 12.
    if (!a.contains("s") || a["s"].is_null()) continue;
    if (!a["s"].is_number_integer() || a["s"].get<int64_t>() < 0 || a["s"].get<int64_t>() > 9)
      return fail("The answers are not valid.");
    auto right = bank.answerOf(a["q"].get<std::string>());
    // A question for which the bank returns no answer counts as not correct; it does not refuse
    // the session.
    if (right && *right == a["s"].get<int64_t>()) ++out.correct;
  }
  if (s.contains("flagged") && !s["flagged"].is_array())
    return fail("The flagged list is not valid.");
  out.total = int(s["answers"].size());
  return out;
}

// When the student's account was created (the epoch when unreadable, which
// then only bounds the date from above).
int64_t accountCreatedMs(SQLite::Database& db, const std::string& user) {
  SQLite::Statement q(db, "SELECT created_at FROM users WHERE id = ?");
  q.bind(1, user);
  if (!q.executeStep()) return 0;
  return parseIsoUtc(q.getColumn(0).getString()).value_or(0);
}

}  // namespace

json deliverSession(Context& ctx, SQLite::Database& db, const std::string& user, const json& s) {
  json id = s.is_object() && s.contains("id") ? s["id"] : json(nullptr);
  if (!id.is_string() || !isSessionId(id.get<std::string>()))
    return {{"id", id}, {"status", "rejected"}, {"message", "The session id is not valid."}};
  // Looked up by id alone, since an id is shared by no two students. The lookup uses the caller's
  // connection, so an id repeated within one batch finds the row inserted a moment earlier and is
  // answered as a duplicate.
  SQLite::Statement known(db, "SELECT user_id FROM sessions WHERE id = ?");
  known.bind(1, id.get<std::string>());
  if (known.executeStep()) {
    // A replayed delivery is acknowledged again and never counted twice.
    if (known.getColumn(0).getString() == user)
      return {{"id", id}, {"status", "accepted"}, {"duplicate", true}};
    return {{"id", id}, {"status", "rejected"}, {"message", "The session id is already taken."}};
  }
  Scored sc = scoreSession(s, ctx.bank, accountCreatedMs(db, user), ctx.clock.nowMs());
  if (!sc.error.empty()) return {{"id", id}, {"status", "rejected"}, {"message", sc.error}};
  int xp = sessionXp(sc.correct, sc.total);
  SQLite::Statement ins(
      db,
      "INSERT INTO sessions (id, user_id, type, study_date, submitted_at, correct, total, "
      "xp, received_at, payload) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.bind(1, id.get<std::string>());
  ins.bind(2, user);
  ins.bind(3, sc.type);
  ins.bind(4, sc.studyDate);
  ins.bind(5, sc.submittedAt);
  ins.bind(6, sc.correct);
  ins.bind(7, sc.total);
  ins.bind(8, xp);
  ins.bind(9, isoUtc(ctx.clock.nowMs()));
  // The session is kept whole as it was sent, beside the columns worked out from it.
  ins.bind(10, s.dump());
  ins.exec();
  return {
      {"id", id}, {"status", "accepted"}, {"xp", xp}, {"correct", sc.correct}, {"total", sc.total}};
}

}  // namespace devserver
