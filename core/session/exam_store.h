// The "exam" store: the one session a student can have in progress. It
// creates the session row, saves progress within 400 ms of every change,
// brings an unfinished session back after a restart, and on submit scores it
// and writes the attempts, the submitted row and the server's outbox item in
// one transaction. It also lists past sessions and rebuilds a submitted one.
//
// The question list is returned by the operations that start or restore a
// session, never carried in the snapshot, so state events stay small.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/hook_list.h"
#include "core/runtime/validity.h"
#include "core/session/session_record.h"
#include "core/store/database.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
class StateNotifier;
class Timers;
}  // namespace kestrel::runtime
namespace kestrel::net {
class Outbox;
}
namespace kestrel::bank {
class QuestionStore;
}
namespace kestrel::progress {
class ProgressStore;
}
namespace kestrel::account {
class UserStore;
}

namespace kestrel::session {

using json = nlohmann::json;

inline constexpr std::chrono::milliseconds kAutosaveDelay{400};

struct ExamDeps {
  boost::asio::any_io_executor executor;
  runtime::StateNotifier& state;
  const runtime::Clock& clock;
  runtime::Timers& timers;
  store::Database& database;
  net::Outbox& outbox;
  bank::QuestionStore& questions;
  progress::ProgressStore& progress;
  account::UserStore& user;
};

// A practice start as the screen asks for it: anything absent takes its default.
struct PracticeRequest {
  std::optional<std::string> subject;
  std::optional<std::string> topic;
  std::optional<std::int64_t> year;
  std::optional<std::string> difficulty;
  std::optional<std::int64_t> limit;
};

struct TopicPair {
  std::string subject;
  std::string topic;
};

inline constexpr std::int64_t kPracticeDefaultLimit = 20;
inline constexpr std::int64_t kPracticeMaxLimit = 60;
inline constexpr std::size_t kKnownWeakTopics = 4;

// The questions a practice session asks for: 20 when none, zero or fewer, never above 60.
std::int64_t practiceLimit(std::optional<std::int64_t> asked);

struct StartRequest {
  std::string type;
  std::vector<std::string> subjects;
  json questions = json::array();
  std::optional<std::int64_t> timeLimit;
  std::optional<std::string> label;
};

class ExamStore {
 public:
  static constexpr const char* kTarget = "exam";

  explicit ExamStore(ExamDeps deps);
  ~ExamStore();
  ExamStore(const ExamStore&) = delete;
  ExamStore& operator=(const ExamStore&) = delete;

  // Target "exam". Ops: startMock; startPractice {subject?, topic?, year?,
  // difficulty?, limit?}; startWeakAreaDrill {topics?: [{subject, topic}]};
  // resumeActive; activeSummary; abandon; persistNow; answer
  // {questionId, optionIndex}; toggleFlag {questionId}; goTo {index}; next;
  // prev; submit; history {type?, limit?}; loadResult {sessionId};
  // clearSession; sessionXp {correct, total}; sessionTypes.
  // Snapshot: {session (without questions), currentQuestion, totalQuestions,
  // answeredCount, flaggedCount, flagged, deadline}.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // Heard when a submitted session was queued for the server (the composition
  // root asks for a delivery pass; its failures are its own).
  runtime::HookList<> onQueued{"exam"};

  // Rows another area writes with every submit, in the submit's one
  // transaction (the mistake notebook keeps the questions answered wrong), so
  // a crash can never leave the score written without them. Given the session
  // being submitted and the study date of the submit.
  using SubmitRows =
      std::function<std::vector<store::SetEntry>(const Session&, const std::string& studyDate)>;
  void addSubmitRows(SubmitRows rows) { submitRows_.push_back(std::move(rows)); }

  // Each start selects the questions, labels and times the session and makes
  // it the active one; each returns the session record with its questions.
  // No questions: NoQuestionsError "EMPTY" with the student's message.
  // The student's subject order: English first, then their own subjects.
  json startMock();
  json startPractice(const PracticeRequest& request);
  // No topics: the progress store's known weak topics (the first four).
  json startWeakAreaDrill(std::vector<TopicPair> topics);
  // The common end of every start (and of tests that bring their own questions).
  json startSession(StartRequest request);
  // Each returns the session record with its questions (null for none).
  json resumeActive();
  json submit();
  json loadResult(const std::string& sessionId);

  json activeSummary();
  void abandon();
  void persistNow();
  void answer(const std::string& questionId, std::int64_t optionIndex);
  void toggleFlag(const std::string& questionId);
  void goTo(std::int64_t index);
  void next();
  void prev();
  json history(const std::optional<std::string>& type, std::int64_t limit = 20);
  void clearSession();
  void reset() { clearSession(); }
  // Writes the changes the autosave has not written yet (the database is about
  // to close, the app to stop); nothing when none wait.
  void persistPending();

  const std::optional<Session>& session() const { return session_; }

 private:
  void scheduleAutosave();
  void cancelAutosave();
  void changed();
  Session rebuild(const json& row, json questions) const;

  std::vector<std::string> subjectOrder() const;

  ExamDeps deps_;
  std::vector<SubmitRows> submitRows_;
  std::optional<Session> session_;
  // The autosave runs 400 ms after the first change not yet saved and takes
  // every change made meanwhile: one write per 400 ms of activity, and a crash
  // never costs more than the last 400 ms, however fast the student answers.
  // Cancelling invalidates its ticket; the sleeping save then wakes to nothing.
  runtime::Validity autosave_;
  bool autosavePending_ = false;
  // Work posted for later finds out whether this store still exists.
  runtime::Validity lifetime_;
};

}  // namespace kestrel::session
