// Module "leaderboard": the XP ranking as the server keeps it, for the week,
// the month or all time (the dashboard shows the week's top rows, the community
// screen every period). Nothing is stored on the device: a ranking is only
// worth showing while it is fresh, so each screen asks when it is shown.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>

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

  // Op: board {period: "week" | "month" | "all"} ->
  //   {leaderboard: [{rank, name, xp, is_me}], my_rank: whole number or null}.
  void registerOperations(runtime::CommandTable& table);

  // GET "/progress/leaderboard?period=…" for a known period only (it becomes
  // part of the path): the reply's rows that have a whole rank from 1, a name
  // and whole XP, in the server's order; rows of any other shape are left out
  // rather than drawn half-empty.
  boost::asio::awaitable<nlohmann::json> board(std::string period);

 private:
  net::ApiClient& api_;
};

}  // namespace kestrel::progress
