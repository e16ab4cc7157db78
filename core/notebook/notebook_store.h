// The "notebook" store: the student's mistake notebook. Every question answered
// wrong in a session (practice, mock, weak-area drill) or a battle enters it in
// the first box of the shared six-box schedule; a mistake review (an ordinary
// practice session of up to 20 due mistakes) moves a question up a box when it
// is answered right and back to the first when it is not, and a question right
// in the top box has been learned and leaves. Questions a bank revision
// withdrew or changed leave too: every count, list and review first drops the
// entries whose question is no longer in the bank at the version missed, so
// the bank download needs to know nothing of the notebook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/database.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
class StateNotifier;
}  // namespace kestrel::runtime
namespace kestrel::bank {
class QuestionStore;
}
namespace kestrel::session {
class ExamStore;
struct Session;
}  // namespace kestrel::session

namespace kestrel::notebook {

using json = nlohmann::json;

inline constexpr std::int64_t kReviewSize = 20;
// The review travels to the server as an ordinary practice session under this label.
inline constexpr const char* kReviewLabel = "Mistake Review";

struct NotebookDeps {
  runtime::StateNotifier& state;
  const runtime::Clock& clock;
  store::Database& database;
  bank::QuestionStore& questions;
  session::ExamStore& exam;
};

class NotebookStore {
 public:
  static constexpr const char* kTarget = "notebook";

  // Owns the table and joins every submit of the exam store.
  explicit NotebookStore(NotebookDeps deps);
  NotebookStore(const NotebookStore&) = delete;
  NotebookStore& operator=(const NotebookStore&) = delete;

  // Target "notebook". Ops: refresh; list; startReview; sessionSummary {sessionId}.
  // Snapshot: {due, total, nextDueOn}.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // Recounts what is due (after a submit, a sync, a sign-in); nothing without a database.
  void refresh();
  // {today, due, total, nextDueOn, subjects: [{subject, due, total, topics:
  // [{topic, label, due, total, nextDueOn}]}]}, subjects and topics by key.
  json list();
  // Starts the review of the due mistakes, oldest due first; NoQuestionsError
  // "EMPTY" when none is due.
  json startReview();
  // {saved, firstDueOn}: the mistakes `sessionId` sent to the first box.
  json sessionSummary(const std::string& sessionId);

  // The rows a submit of `session` writes in its transaction.
  std::vector<store::SetEntry> submitRows(const session::Session& session,
                                          const std::string& today) const;
  // A battle's answers (question id → option index), judged by the bank's
  // copies and written at once; questions that are not in the bank are left out.
  void recordAnswers(const json& answers);

  // Sign-out: the counts of the student who left go.
  void reset();

 private:
  std::string today() const;
  void dropStale();
  void changed();

  NotebookDeps deps_;
  std::int64_t due_ = 0;
  std::int64_t total_ = 0;
  json nextDueOn_ = nullptr;
};

}  // namespace kestrel::notebook
