// Module "leaderboard": this week's ranking as the server keeps it. Nothing is
// stored on the device: the ranking is only worth showing while it is fresh,
// so the dashboard asks once per visit and shows nothing offline.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {
class CommandTable;
}
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::progress {

class LeaderboardCall {
 public:
  static constexpr const char* kTarget = "leaderboard";

  explicit LeaderboardCall(net::ApiClient& api) : api_(api) {}

  // Op: week -> [{rank, name, xp, is_me}].
  void registerOperations(runtime::CommandTable& table);

  // GET "/progress/leaderboard?period=week": the reply's rows that have a
  // whole rank from 1, a name and whole XP, in the server's order; rows of
  // any other shape are left out rather than drawn half-empty.
  boost::asio::awaitable<nlohmann::json> week();

 private:
  net::ApiClient& api_;
};

}  // namespace kestrel::progress
