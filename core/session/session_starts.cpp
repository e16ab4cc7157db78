// Starting a session of each type: the core selects the questions, labels and
// times the session and inserts it in one place, so the page never hands the
// core a question list to score.
#include <algorithm>

#include "core/account/user_store.h"
#include "core/bank/question_store.h"
#include "core/bank/topic_labels.h"
#include "core/progress/progress_store.h"
#include "core/runtime/errors.h"
#include "core/session/exam_store.h"

namespace kestrel::session {

namespace {

// The distinct subjects of the questions, in order of first occurrence.
std::vector<std::string> subjectsOf(const json& questions) {
  std::vector<std::string> out;
  for (const auto& q : questions) {
    // Entries without a string subject are skipped here but stay in the question list, so they add
    // nothing to the session's subjects.
    if (!q.is_object() || !q.contains("subject") || !q["subject"].is_string()) continue;
    const auto subject = q["subject"].get<std::string>();
    // Only a first occurrence is appended: physics, english, physics gives [physics, english].
    if (std::find(out.begin(), out.end(), subject) == out.end()) out.push_back(subject);
  }
  return out;
}

}  // namespace

// A missing, zero or negative request gets the default; any other is capped at the maximum, so the
// result never exceeds the larger of the two constants.
std::int64_t practiceLimit(std::optional<std::int64_t> asked) {
  if (!asked || *asked <= 0) return kPracticeDefaultLimit;
  return std::min(*asked, kPracticeMaxLimit);
}

std::vector<std::string> ExamStore::subjectOrder() const {
  return bank::mockSubjectOrder(deps_.user.subjects());
}

json ExamStore::startMock() {
  // findSessionType returns nullptr for an unknown id, so this dereference relies on "mock"
  // staying in SESSION_TYPES.
  const SessionType& row = *findSessionType("mock");
  const auto order = subjectOrder();
  json picked = deps_.questions.selectMock(order);
  return startSession(
      {row.id, order, std::move(picked["questions"]), row.timeLimit, std::string(row.label)});
}

json ExamStore::startPractice(const PracticeRequest& request) {
  // An absent or empty subject falls back to the first of the student's mock subjects, which
  // requires subjectOrder() to be non-empty.
  const std::string subject =
      request.subject && !request.subject->empty() ? *request.subject : subjectOrder().front();
  json filter{{"subject", subject}, {"limit", practiceLimit(request.limit)}};
  const bool hasTopic = request.topic && !request.topic->empty();
  if (hasTopic) filter["topic"] = *request.topic;
  // A zero or negative year counts as no year filter.
  if (request.year && *request.year > 0) filter["year"] = *request.year;
  if (request.difficulty && !request.difficulty->empty())
    filter["difficulty"] = *request.difficulty;
  json picked = deps_.questions.selectPractice(filter);
  return startSession({"practice",
                       {subject},
                       std::move(picked["questions"]),
                       std::nullopt,
                       hasTopic ? bank::topicLabel(subject, *request.topic) : "Practice"});
}

json ExamStore::startWeakAreaDrill(std::vector<TopicPair> topics) {
  // Incomplete pairs go first, so a request holding nothing else falls through to the student's
  // own weak topics below.
  std::erase_if(topics, [](const TopicPair& p) { return p.subject.empty() || p.topic.empty(); });
  if (topics.empty()) {
    // Refreshed before topicStats() is read, since the fallback topics are derived from those
    // stats.
    deps_.progress.refresh();
    for (const auto& weak : progress::weakTopics(deps_.progress.topicStats())) {
      // The cap applies to this fallback only; topics supplied by the caller are not trimmed here.
      if (topics.size() == kKnownWeakTopics) break;
      topics.push_back({weak.subject, weak.topic});
    }
  }
  if (topics.empty()) {
    throw runtime::NoQuestionsError(
        "EMPTY", "Answer a few practice questions first so we can find your weak topics.");
  }
  json pairs = json::array();
  for (const auto& p : topics) pairs.push_back({{"subject", p.subject}, {"topic", p.topic}});
  json picked = deps_.questions.selectWeakAreaDrill(pairs);
  const SessionType& row = *findSessionType("weak-areas");
  // Taken from the questions actually picked, not the requested topics, and before the list is
  // moved into the request below.
  auto subjects = subjectsOf(picked["questions"]);
  return startSession({row.id, std::move(subjects), std::move(picked["questions"]), row.timeLimit,
                       std::string(row.label)});
}

}  // namespace kestrel::session
