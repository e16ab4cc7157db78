// Rankings by XP over a week, a month or all time, by the server's calendar.
#include "routes.h"
#include "account/student_route.h"
#include "common/http_json.h"
#include "progress/leaderboard.h"
#include "words/results.h"
#include "words/words.h"

namespace devserver {
namespace {

constexpr int kLeaderboardRows = 50;

void showLeaderboard(Context& ctx, const httplib::Request& req, httplib::Response& res,
                     const std::string& user) {
  std::string period = req.has_param("period") ? req.get_param_value("period") : "week";
  auto start = periodStart(period, studyDayAt(ctx.clock.nowMs()));
  json reply = ctx.storage.with(
      [&](SQLite::Database& db) { return leaderboard(db, start, user, kLeaderboardRows); });
  reply["period"] = period;
  sendJson(res, 200, reply);
}

}  // namespace

void registerProgressRoutes(httplib::Server& server, Context& ctx) {
  // Word drills earn XP too, so their table must exist before the first ranking.
  ctx.storage.with([](SQLite::Database& db) { createWordTables(db); });
  server.Get(apiPath("/progress/leaderboard"), studentRoute(ctx, showLeaderboard));
}

}  // namespace devserver
