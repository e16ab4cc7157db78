// The "battles" store: every call a battle needs goes to the server from
// here, because a battle lives there (its questions, each player's clock, the
// scoring and the ranking). The store keeps only the student's battle list,
// the topic counts per subject (one request per subject until sign-out), the
// offset between this machine's clock and the server's (taken from every
// reply that carries a server time, so a wrong device clock never moves a
// deadline), and the answers of a play in progress in device storage under
// "kestrel.battle.{code}", so a play interrupted by a restart or a failed
// submit comes back with its answers.
//
// Nothing of a battle is kept in the student's database.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/deferred.h"
#include "core/runtime/hook_list.h"
#include "core/runtime/validity.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
class DeviceKv;
class StateNotifier;
}  // namespace kestrel::runtime
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::battles {

using json = nlohmann::json;

// A submit may wait for a slow network longer than other calls: the answers
// are the whole play.
inline constexpr std::chrono::milliseconds kSubmitTimeout{30000};

// "kestrel.battle.{code}": where a play in progress keeps its answers.
std::string savedPlayKey(const std::string& code);

// The code in upper case when it has the shape of a battle code (six ASCII
// letters or digits), else nullopt. Codes reach paths and storage keys only
// through this check.
std::optional<std::string> battleCode(const std::string& text);

struct BattlesDeps {
  boost::asio::any_io_executor executor;
  runtime::StateNotifier& state;
  const runtime::Clock& clock;
  runtime::DeviceKv& kv;
  net::ApiClient& api;
};

class BattlesStore {
 public:
  static constexpr const char* kTarget = "battles";

  explicit BattlesStore(BattlesDeps deps);
  BattlesStore(const BattlesStore&) = delete;
  BattlesStore& operator=(const BattlesStore&) = delete;

  // Target "battles". Ops: fetchList; topics {subject}; create {options};
  // load, join, start, review, end, rematch {code}; submit {code, answers};
  // saved {code}; save {code, play}.
  // Snapshot: {list, loaded, clockOffset}.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  boost::asio::awaitable<json> fetchList();
  boost::asio::awaitable<json> topics(std::string subject);
  boost::asio::awaitable<json> create(json options);
  boost::asio::awaitable<json> load(std::string code);
  boost::asio::awaitable<json> join(std::string code);
  // The play set: {questions (decoded), deadline (ms since the epoch), timeLimit}.
  boost::asio::awaitable<json> start(std::string code);
  boost::asio::awaitable<json> submit(std::string code, json answers);
  boost::asio::awaitable<json> review(std::string code);
  boost::asio::awaitable<json> end(std::string code);
  boost::asio::awaitable<json> rematch(std::string code);

  json saved(const std::string& code);
  void save(const std::string& code, const json& play);
  void clearSaved(const std::string& code);

  // Heard with the answers (question id → option index) the server accepted
  // from a play (the mistake notebook keeps the ones answered wrong).
  runtime::HookList<const json&> onSubmitted{"battles"};

  // This machine's time corrected to the server's, in ms since the epoch.
  std::int64_t now() const;
  std::int64_t clockOffset() const { return offsetMs_; }

  // Sign-out: the list, its loaded mark and the topic counts go; replies
  // still on their way for the student who left are dropped.
  void reset();

 private:
  // A battle action that answers with the battle (join, end, rematch).
  boost::asio::awaitable<json> postAction(const std::string& code, std::string_view action);
  // The reply's `battle`, after taking the server's time from it.
  json battleOf(const json& reply);
  void correctClock(const json& serverTime);
  std::int64_t deviceNow() const;

  BattlesDeps deps_;
  json list_ = json::array();
  bool loaded_ = false;
  std::int64_t offsetMs_ = 0;
  // One request per subject: later and concurrent callers share its outcome.
  std::map<std::string, std::shared_ptr<runtime::Deferred<json>>> topics_;
  runtime::Validity validity_;
};

}  // namespace kestrel::battles
