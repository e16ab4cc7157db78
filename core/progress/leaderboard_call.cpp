#include "core/progress/leaderboard_call.h"

#include <stdexcept>

#include "core/net/api_client.h"
#include "core/runtime/args.h"
#include "core/runtime/command_table.h"

namespace kestrel::progress {

using json = nlohmann::json;

namespace {

bool wholeAtLeast(const json& value, std::int64_t least) {
  return value.is_number_integer() && value.get<std::int64_t>() >= least;
}

bool isRow(const json& row) {
  return row.is_object() && wholeAtLeast(row.value("rank", json()), 1) &&
         row.value("name", json()).is_string() && wholeAtLeast(row.value("xp", json()), 0);
}

bool knownPeriod(const std::string& period) {
  return period == "week" || period == "month" || period == "all";
}

}  // namespace

void LeaderboardCall::registerOperations(runtime::CommandTable& table) {
  table.target(kTarget).op(
      "board", [this](const json& args) { return board(runtime::requireString(args, "period")); });
}

boost::asio::awaitable<json> LeaderboardCall::board(std::string period) {
  if (!knownPeriod(period)) throw std::invalid_argument("Argument \"period\" is not a period");
  const std::string path = "/progress/leaderboard?period=" + period;
  const json reply = co_await api_.apiGet(path);
  json rows = json::array();
  json myRank = nullptr;
  if (reply.is_object()) {
    if (wholeAtLeast(reply.value("my_rank", json()), 1)) myRank = reply["my_rank"];
    if (reply.contains("leaderboard") && reply["leaderboard"].is_array()) {
      for (const auto& row : reply["leaderboard"]) {
        if (!isRow(row)) continue;
        rows.push_back({{"rank", row["rank"]},
                        {"name", row["name"]},
                        {"xp", row["xp"]},
                        {"is_me", row.value("is_me", json()) == true}});
      }
    }
  }
  co_return json{{"leaderboard", std::move(rows)}, {"my_rank", std::move(myRank)}};
}

}  // namespace kestrel::progress
