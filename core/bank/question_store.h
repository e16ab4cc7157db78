// The "questions" store: the only reader of the downloaded question bank. It
// keeps per-subject counts for the screens; every selection reads the
// database afresh and is returned by an operation, never kept in the snapshot.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/runtime/hook_list.h"

namespace kestrel::runtime {
class CommandTable;
class StateNotifier;
}  // namespace kestrel::runtime

namespace kestrel::store {
class Database;
}

namespace kestrel::net {
class Outbox;
}

namespace kestrel::bank {

using json = nlohmann::json;

// The subjects table (id, label, short name, colours, in the order subject
// lists are shown) is core/bank/subjects.json: only the page reads it, at
// build time; the core works with subject ids alone.

inline constexpr int kMockEnglishCount = 60;
inline constexpr int kMockSubjectCount = 40;
inline constexpr int kDrillPerTopic = 8;

// English first (it is compulsory), then the student's subjects in their
// order, each once: the order of a mock and of the student's subject lists.
std::vector<std::string> mockSubjectOrder(const std::vector<std::string>& subjects);

// Report reasons a student can pick for a faulty question.
bool isFlagReason(const std::string& reason);

// What the question store works with.
struct QuestionDeps {
  store::Database& database;
  runtime::StateNotifier& state;
  net::Outbox& outbox;
};

class QuestionStore {
 public:
  static constexpr const char* kTarget = "questions";

  explicit QuestionStore(QuestionDeps deps);
  QuestionStore(const QuestionStore&) = delete;
  QuestionStore& operator=(const QuestionStore&) = delete;

  // Target "questions", snapshot {questionCounts, totalQuestions, hasQuestions,
  // isWarming}. Ops: refreshStats; topics {subject}; count {<filter>};
  // flagQuestion {questionId, reason, note?}; topicLabels ({subject: {key: label}}).
  // Sessions start in the exam store, which selects and loads its questions here.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // No-op while no database is open (the counts stay as they were).
  void refreshStats();
  void reset();

  // The questions of a session the exam store starts. Each returns
  // {questions: [question record]} or throws NoQuestionsError "EMPTY".
  // A practice filter is {subject, topic?, year?, difficulty?, limit} and must
  // name its limit (std::invalid_argument otherwise).
  json selectPractice(const json& filter);
  json selectMock(const std::vector<std::string>& subjects);
  json selectWeakAreaDrill(const json& pairs);

  json loadQuestions(const std::vector<std::string>& ids);
  json topics(const std::string& subject);
  json years(const std::string& subject);
  std::int64_t count(const json& filter);

  // Queues the report as the outbox item "flag:{id}" (a later report of the same
  // question replaces one not yet sent), then asks for a delivery pass.
  void flagQuestion(const std::string& questionId, const std::string& reason,
                    const std::optional<std::string>& note);

  // The sync store tells when it is downloading.
  void setWarming(bool warming);
  // Heard when a report was queued (the composition root asks for a delivery pass).
  runtime::HookList<> onQueued{"questions"};

  const json& questionCounts() const { return questionCounts_; }
  std::int64_t totalQuestions() const;

 private:
  void changed();

  store::Database& database_;
  runtime::StateNotifier& state_;
  net::Outbox& outbox_;
  json questionCounts_ = json::object();
  bool isWarming_ = false;
};

}  // namespace kestrel::bank
