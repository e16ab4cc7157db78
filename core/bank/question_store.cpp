/*
 * Serves questions from the bank: JSON arguments become filters, the selection functions read
 * matching rows, and the codec turns those into records. Selections, counts and topic lists go to
 * the database on each call; only the per-subject counts and the warming flag stay in memory, and
 * their changes are announced through changed(). Reports of faulty questions take another path:
 * they are checked, queued in the outbox and announced through onQueued.
 */
#include "core/bank/question_store.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include <boost/asio/awaitable.hpp>

#include "core/bank/bank_tables.h"
#include "core/bank/flag_outbox.h"
#include "core/bank/question_codec.h"
#include "core/bank/selection.h"
#include "core/bank/topic_labels.h"
#include "core/net/outbox.h"
#include "core/runtime/args.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"
#include "core/store/database.h"

namespace kestrel::bank {

namespace {

using runtime::NoQuestionsError;

constexpr const char* kEmpty = "EMPTY";

const std::string kEnglish = "english";

// How many questions a practice selection takes. The caller decides: the
// practice rule (its default and its cap) lives with the session starts.
std::int64_t selectionLimit(const json& filter) {
  auto it = filter.find("limit");
  // The test is on the stored JSON type, so 20.0 and "20" are refused just like 0 or a missing
  // limit.
  if (it == filter.end() || !it->is_number_integer() || it->get<std::int64_t>() < 1) {
    throw std::invalid_argument("limit must be a whole number above 0");
  }
  return it->get<std::int64_t>();
}

// Moves the rows in one at a time, so several selections form one flat array and not an array of
// arrays.
void append(json& into, json rows) {
  for (auto& row : rows) into.push_back(std::move(row));
}

json withQuestions(const json& rows) {
  return json{{"questions", decodeQuestions(rows)}};
}

}  // namespace

// The match is exact, case included; flagQuestion turns a false into std::invalid_argument.
bool isFlagReason(const std::string& reason) {
  return reason == "wrong-answer" || reason == "outdated" || reason == "typo" ||
         reason == "bad-image";
}

// The store keeps references, not copies, so the three objects in deps must outlive it.
QuestionStore::QuestionStore(QuestionDeps deps)
    : database_(deps.database), state_(deps.state), outbox_(deps.outbox) {
  database_.ownTables(bankTables());
  outbox_.registerKind(kFlagItem, flagOutboxKind());
}

// Most handlers capture this, so the store must stay alive for as long as the table can call them.
void QuestionStore::registerOperations(runtime::CommandTable& table) {
  using runtime::requireString;
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("refreshStats", [this] { refreshStats(); })
      .op("topics", [this](const json& args) { return topics(requireString(args, "subject")); })
      .op("count", [this](const json& args) { return count(args); })
      .op("flagQuestion",
          [this](const json& args) {
            flagQuestion(requireString(args, "questionId"), requireString(args, "reason"),
                         runtime::optionalString(args, "note"));
          })
      .op("topicLabels", [] { return topicLabelTable(); });
}

std::int64_t QuestionStore::totalQuestions() const {
  std::int64_t total = 0;
  for (const auto& [subject, n] : questionCounts_.items()) total += n.get<std::int64_t>();
  return total;
}

json QuestionStore::snapshot() const {
  const std::int64_t total = totalQuestions();
  return {{"questionCounts", questionCounts_},
          {"totalQuestions", total},
          {"hasQuestions", total > 0},
          {"isWarming", isWarming_}};
}

void QuestionStore::changed() {
  state_.changed(kTarget);
}

void QuestionStore::refreshStats() {
  if (!database_.isOpen()) return;
  questionCounts_ = countsBySubject(database_);
  changed();
}

// Clears the counts only; isWarming_ changes in setWarming alone and keeps its value here.
void QuestionStore::reset() {
  questionCounts_ = json::object();
  changed();
}

void QuestionStore::setWarming(bool warming) {
  // Repeating the current value sends no notification.
  if (warming == isWarming_) return;
  isWarming_ = warming;
  changed();
}

json QuestionStore::selectPractice(const json& filter) {
  // Read first, so a bad limit throws std::invalid_argument before the bank is queried.
  const std::int64_t limit = selectionLimit(filter);
  json rows = selectQuestions(database_, filterFromJson(filter), limit, SelectionMode::Practice);
  if (rows.empty()) throw NoQuestionsError(kEmpty, "No questions match those filters yet.");
  return withQuestions(rows);
}

std::vector<std::string> mockSubjectOrder(const std::vector<std::string>& subjects) {
  // Starting with English means the search below also drops it from the list: {"physics",
  // "english", "physics"} becomes {"english", "physics"}.
  std::vector<std::string> order{kEnglish};
  for (const auto& subject : subjects) {
    if (std::find(order.begin(), order.end(), subject) == order.end()) order.push_back(subject);
  }
  return order;
}

json QuestionStore::selectMock(const std::vector<std::string>& subjects) {
  json rows = json::array();
  for (const auto& subject : mockSubjectOrder(subjects)) {
    QuestionFilter filter;
    filter.subject = subject;
    // English plus three other subjects gives at most 60 + 3 * 40 = 180 questions. A subject with
    // fewer adds what it has, and the others don't make up the gap.
    const int limit = subject == kEnglish ? kMockEnglishCount : kMockSubjectCount;
    append(rows, selectQuestions(database_, filter, limit, SelectionMode::Mock));
  }
  // One subject with questions is enough; this fails only when all of them came back empty.
  if (rows.empty()) {
    throw NoQuestionsError(kEmpty, "Your questions are still downloading. Try again in a moment.");
  }
  return withQuestions(rows);
}

json QuestionStore::selectWeakAreaDrill(const json& pairs) {
  if (!pairs.is_array()) throw std::invalid_argument("topics must be a list of {subject, topic}");
  std::vector<QuestionFilter> filters;
  for (const auto& pair : pairs) {
    if (!pair.is_object()) throw std::invalid_argument("topics must be a list of {subject, topic}");
    QuestionFilter filter;
    filter.subject = runtime::requireString(pair, "subject");
    filter.topic = runtime::requireString(pair, "topic");
    // An empty topic widens the pair to its whole subject, and must be cleared before the
    // comparison below so that two such pairs count as equal.
    if (filter.topic->empty()) filter.topic.reset();
    // The same topic twice would put its questions in the drill twice.
    const bool seen = std::any_of(filters.begin(), filters.end(), [&](const QuestionFilter& f) {
      return f.subject == filter.subject && f.topic == filter.topic;
    });
    if (!seen) filters.push_back(std::move(filter));
  }
  json rows = json::array();
  for (const auto& filter : filters) {
    append(rows, selectQuestions(database_, filter, kDrillPerTopic, SelectionMode::Practice));
  }
  if (rows.empty()) throw NoQuestionsError(kEmpty, "No questions found for those topics.");
  // Rows arrive in blocks, one per topic; shuffling the joined list mixes the topics.
  std::vector<json> shuffled(rows.begin(), rows.end());
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(std::random_device{}()));
  return withQuestions(json(std::move(shuffled)));
}

// Ids no longer in the bank are left out, so the result can be shorter than the list. Unlike the
// selections, an empty result is returned and not thrown.
json QuestionStore::loadQuestions(const std::vector<std::string>& ids) {
  return decodeQuestions(fetchQuestionsByIds(database_, ids));
}

json QuestionStore::topics(const std::string& subject) {
  return topicCounts(database_, subject);
}

json QuestionStore::years(const std::string& subject) {
  return distinctYears(database_, subject);
}

std::int64_t QuestionStore::count(const json& filter) {
  return countQuestions(database_, filterFromJson(filter));
}

void QuestionStore::flagQuestion(const std::string& questionId, const std::string& reason,
                                 const std::optional<std::string>& note) {
  // Both checks run before anything is queued, so a refused report leaves the outbox alone and
  // onQueued silent.
  if (questionId.empty()) throw std::invalid_argument("A question id is required.");
  if (!isFlagReason(reason)) throw std::invalid_argument("Unknown report reason: " + reason);
  json payload{{"question_id", questionId},
               {"reason", reason},
               {"note", note ? json(*note) : json(nullptr)}};
  outbox_.enqueue(kFlagItem, payload, "flag:" + questionId);
  // Comes after enqueue, so a listener that starts a delivery finds the report already queued.
  onQueued();
}

}  // namespace kestrel::bank
