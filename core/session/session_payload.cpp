/*
 * Flattens a submitted Session into one JSON object, walking the questions rather than the answers
 * map, so the list follows session order and an unanswered question still gets an entry. The
 * submission time, study date and time used come from the caller, not from the record.
 */
#include "core/session/session_payload.h"

#include <algorithm>

namespace kestrel::session {

json sessionPayload(const Session& session, const std::string& submittedAt,
                    const std::string& studyDate, std::int64_t timeUsed) {
  json subjects = json::array();
  for (std::size_t i = 0; i < std::min(session.subjects.size(), kPayloadSubjects); ++i) {
    subjects.push_back(session.subjects[i]);
  }
  json answers = json::array();
  // A session of 180 questions sends 180 entries; one of 250 sends the first 200 and leaves out
  // the rest.
  const std::size_t count = std::min<std::size_t>(session.questions.size(), kPayloadAnswers);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = session.questions[i].value("id", std::string());
    auto chosen = session.answers.find(id);
    answers.push_back(
        {{"q", id}, {"s", chosen == session.answers.end() ? json(nullptr) : *chosen}});
  }
  return {{"id", session.id},
          {"type", wireType(session.type)},
          {"subjects", std::move(subjects)},
          {"started_at", session.startedAt},
          {"submitted_at", submittedAt},
          {"study_date", studyDate},
          {"time_used", timeUsed},
          {"time_limit", session.timeLimit ? json(*session.timeLimit) : json(nullptr)},
          {"answers", std::move(answers)},
          {"flagged", session.flagged}};
}

}  // namespace kestrel::session
