#include "core/progress/leaderboard_call.h"

#include "core/net/api_client.h"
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

}  // namespace

void LeaderboardCall::registerOperations(runtime::CommandTable& table) {
  table.target(kTarget).op("week", [this] { return week(); });
}

boost::asio::awaitable<json> LeaderboardCall::week() {
  const json reply = co_await api_.apiGet("/progress/leaderboard?period=week");
  json rows = json::array();
  if (!reply.is_object() || !reply.contains("leaderboard") || !reply["leaderboard"].is_array()) {
    co_return rows;
  }
  for (const auto& row : reply["leaderboard"]) {
    if (!isRow(row)) continue;
    rows.push_back({{"rank", row["rank"]},
                    {"name", row["name"]},
                    {"xp", row["xp"]},
                    {"is_me", row.value("is_me", json()) == true}});
  }
  co_return rows;
}

}  // namespace kestrel::progress
