/*
 * Holds the table of session types and works out what others need from a Session: counts, ids,
 * deadline and the JSON form. Nothing derived is stored: the deadline, for one, is computed from
 * startedAt and timeLimit on each call.
 */
#include "core/session/session_record.h"

#include <algorithm>

#include "core/net/iso_time.h"

namespace kestrel::session {

// A mock of English and three other subjects comes to 60 + 3 * 40 = 180 questions in 7200 s.
const SessionType SESSION_TYPES[4] = {
    {"mock", "UTME Mock Exam", 7200, 60, 40},
    {"practice", "Practice Session", std::nullopt, 20, 20},
    {"weak-areas", "Weak Area Drill", 1200, 8, 8},
    {"challenge", "Friend Challenge", 600, 5, 5},
};

json sessionTypesJson() {
  json out = json::object();
  for (const auto& t : SESSION_TYPES) {
    // Practice has 20 and 20, so it yields the plain number 20; mock yields {english: 60, default:
    // 40}.
    json perSubject = t.englishCount == t.defaultCount
                          ? json(t.defaultCount)
                          : json{{"english", t.englishCount}, {"default", t.defaultCount}};
    out[t.id] = {{"label", t.label},
                 {"timeLimit", t.timeLimit ? json(*t.timeLimit) : json(nullptr)},
                 {"questionsPerSubject", std::move(perSubject)}};
  }
  return out;
}

// The pointer leads into the static table, so it stays valid for the whole run and must not be
// freed.
const SessionType* findSessionType(const std::string& id) {
  for (const auto& t : SESSION_TYPES) {
    if (id == t.id) return &t;
  }
  return nullptr;
}

std::string wireType(const std::string& type) {
  return findSessionType(type) ? type : "practice";
}

std::int64_t Session::answeredCount() const {
  return answers.is_object() ? static_cast<std::int64_t>(answers.size()) : 0;
}

bool Session::isFlagged(const std::string& questionId) const {
  return std::find(flagged.begin(), flagged.end(), questionId) != flagged.end();
}

std::vector<std::string> Session::questionIds() const {
  std::vector<std::string> ids;
  for (const auto& q : questions) ids.push_back(q.value("id", std::string()));
  return ids;
}

std::optional<std::int64_t> Session::deadline() const {
  // A limit of zero counts as untimed, and so does a start time that cannot be parsed.
  if (!timeLimit || *timeLimit == 0) return std::nullopt;
  const auto started = net::parseIsoTimestamp(startedAt);
  if (!started) return std::nullopt;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(started->time_since_epoch()).count();
  // The limit is in seconds and the start in milliseconds: a mock's 7200 adds 7,200,000.
  return ms + *timeLimit * 1000;
}

json sessionJson(const Session& s, bool withQuestions) {
  json out = {{"id", s.id},
              {"type", s.type},
              {"subjects", s.subjects},
              {"label", s.label ? json(*s.label) : json(nullptr)},
              {"answers", s.answers},
              {"flagged", s.flagged},
              {"currentIndex", s.currentIndex},
              {"timeLimit", s.timeLimit ? json(*s.timeLimit) : json(nullptr)},
              {"startedAt", s.startedAt},
              {"status", s.status},
              {"submittedAt", s.submittedAt ? json(*s.submittedAt) : json(nullptr)},
              {"result", s.result ? scoreJson(*s.result) : json(nullptr)}};
  if (withQuestions) out["questions"] = s.questions;
  // Outside a loaded session these keys are absent, not null.
  if (s.loaded) {
    out["elapsed"] = s.elapsed ? json(*s.elapsed) : json(nullptr);
    out["xp"] = s.xp ? json(*s.xp) : json(nullptr);
    out["synced"] = s.synced;
  }
  return out;
}

}  // namespace kestrel::session
