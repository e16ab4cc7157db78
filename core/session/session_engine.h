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

#include "core/session/session_record.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
class StateNotifier;
class Timers;
}  // namespace kestrel::runtime
namespace kestrel::store {
class Database;
}
namespace kestrel::net {
class Outbox;
}
namespace kestrel::bank {
class QuestionStore;
}
namespace kestrel::progress {
class ProgressStore;
}

namespace kestrel::session {

using json = nlohmann::json;

inline constexpr std::chrono::milliseconds kAutosaveDelay{400};

struct SessionEngineDeps {
  boost::asio::any_io_executor executor;
  runtime::StateNotifier& state;
  const runtime::Clock& clock;
  runtime::Timers& timers;
  store::Database& database;
  net::Outbox& outbox;
  bank::QuestionStore& questions;
  progress::ProgressStore& progress;
};

struct StartRequest {
  std::string type;
  std::vector<std::string> subjects;
  json questions = json::array();
  std::optional<std::int64_t> timeLimit;
  std::optional<std::string> label;
};

class SessionEngine {
 public:
  static constexpr const char* kTarget = "exam";

  explicit SessionEngine(SessionEngineDeps deps);
  ~SessionEngine();
  SessionEngine(const SessionEngine&) = delete;
  SessionEngine& operator=(const SessionEngine&) = delete;

  // Target "exam". Ops: startSession {type, subjects, questions, timeLimit?,
  // label?}; resumeActive; activeSummary; abandon; persistNow; answer
  // {questionId, optionIndex}; toggleFlag {questionId}; goTo {index}; next;
  // prev; submit; history {type?, limit?}; loadResult {sessionId};
  // clearSession; reset; sessionXp {correct, total}; sessionTypes.
  // Snapshot: {session (without questions), currentQuestion, totalQuestions,
  // answeredCount, flaggedCount, flagged, deadline}.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // Asks the sync store to deliver the outbox; its failures are its own.
  void setDrainOutbox(std::function<void()> drain) { drainOutbox_ = std::move(drain); }

  // Each returns the session record with its questions (null for none).
  json startSession(StartRequest request);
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

  const std::optional<Session>& session() const { return session_; }

 private:
  void scheduleAutosave();
  void cancelAutosave();
  void changed();
  Session rebuild(const json& row, json questions) const;

  SessionEngineDeps deps_;
  std::function<void()> drainOutbox_;
  std::optional<Session> session_;
  // The autosave runs 400 ms after the first change not yet saved and takes
  // every change made meanwhile: one write per 400 ms of activity, and a crash
  // never costs more than the last 400 ms, however fast the student answers.
  // Cancelling bumps the generation; the sleeping save then wakes to nothing.
  std::uint64_t autosaveGeneration_ = 0;
  bool autosavePending_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kestrel::session
