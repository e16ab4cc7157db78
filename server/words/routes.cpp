// The word drill: the day's feed, the student's scheduled words and drill results.
#include <iostream>

#include "account/accounts.h"
#include "account/student_route.h"
#include "common/http_json.h"
#include "routes.h"
#include "words/results.h"

namespace devserver {
namespace {

using httplib::Request;
using httplib::Response;

// While the drill is switched off every call says so with the reason the app
// recognises; 503 keeps queued results waiting instead of being dropped.
bool disabled(const Words& words, Response& res) {
  if (words.enabled()) return false;
  sendJson(res, 503,
           {{"message", "The Word Drill is paused for now. Your words are safe."},
            {"reason", "feature_disabled"}});
  return true;
}

// The day's feed: today's drills, the ones already done, and the shared pool.
void showFeed(Context& ctx, const Request&, Response& res, const std::string& user) {
  if (disabled(ctx.words, res)) return;
  const int64_t today = studyDayAt(ctx.clock.nowMs());
  json reply = ctx.storage.with([&](SQLite::Database& db) -> json {
    return {{"today", studyDateText(today)},
            {"drills", ctx.words.drills(today)},
            {"completed", completedDrills(db, user)},
            {"drilled_today", finishedCount(db, studyDateText(today))},
            {"pool", ctx.words.pool()},
            {"learned_count", scheduledCount(db, user)}};
  });
  sendJson(res, 200, reply);
}

void showMyWords(Context& ctx, const Request&, Response& res, const std::string& user) {
  if (disabled(ctx.words, res)) return;
  sendJson(res, 200, ctx.storage.with([&](SQLite::Database& db) {
    return scheduledWords(db, ctx.words, user);
  }));
}

// The fresh account rides along: a drill's XP changes the student's progress.
void recordResult(Context& ctx, const Request& req, Response& res, const std::string& user) {
  if (disabled(ctx.words, res)) return;
  WordResult result = parseWordResult(parseObjectBody(req));
  json reply = ctx.storage.with([&](SQLite::Database& db) {
    json r = recordWordResult(db, ctx.words, ctx.clock.nowMs(), user, result);
    r["account"] = accountFor(ctx, db, user);
    return r;
  });
  sendJson(res, 200, reply);
}

}  // namespace

void registerWordRoutes(httplib::Server& server, Context& ctx) {
  ctx.storage.with([](SQLite::Database& db) { createWordTables(db); });
  if (!ctx.config.contentDir.empty()) {
    std::vector<std::string> warnings;
    ctx.words.load(ctx.config.contentDir / "words.json", warnings);
    for (const auto& w : warnings) std::cerr << "[devserver] " << w << '\n';
  }
  server.Get(apiPath("/words/feed"), studentRoute(ctx, showFeed));
  server.Get(apiPath("/words/mine"), studentRoute(ctx, showMyWords));
  server.Post(apiPath("/words/results"), studentRoute(ctx, recordResult));
}

}  // namespace devserver
