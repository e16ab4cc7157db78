// Session delivery and question flags: what the app's outbox sends about the
// student's own work. A delivery is one transaction, so a batch is stored
// whole or not at all and the app can simply send it again.
#include <set>

#include "account/accounts.h"
#include "account/student_route.h"
#include "common/http_json.h"
#include "routes.h"
#include "sessions/delivery.h"

namespace devserver {
namespace {

using httplib::Request;
using httplib::Response;

constexpr size_t kMaxSessionsPerDelivery = 50;

// Each session gets its own verdict; the fresh account rides along so the
// app's progress follows without another call.
void deliverSessions(Context& ctx, const Request& req, Response& res, const std::string& user) {
  json body = parseObjectBody(req);
  const json& sessions = requireArray(body, "sessions", kMaxSessionsPerDelivery);
  json reply = ctx.storage.with([&](SQLite::Database& db) -> json {
    SQLite::Transaction tx(db);
    json results = json::array();
    for (const auto& s : sessions) results.push_back(deliverSession(ctx, db, user, s));
    tx.commit();
    return {{"results", results}, {"account", accountFor(ctx, db, user)}};
  });
  sendJson(res, 200, reply);
}

// A second flag of the same question replaces the first.
void flagQuestion(Context& ctx, const Request& req, Response& res, const std::string& user) {
  std::string question = req.matches[1];
  json body = parseObjectBody(req);
  static const std::set<std::string> kReasons = {"wrong-answer", "outdated", "typo", "bad-image"};
  std::string reason = requireString(body, "reason", 32);
  if (!kReasons.count(reason)) throw HttpError(400, "`reason` is not a known reason.");
  auto note = optionalString(body, "note", 1000);
  if (question.size() > 64 || !ctx.bank.hasQuestion(question))
    throw HttpError(404, "That question is not in the bank.");
  ctx.storage.with([&](SQLite::Database& db) {
    SQLite::Statement up(db,
                         "INSERT OR REPLACE INTO flags (user_id, question_id, reason, note, "
                         "created_at) VALUES (?, ?, ?, ?, ?)");
    up.bind(1, user);
    up.bind(2, question);
    up.bind(3, reason);
    if (note)
      up.bind(4, *note);
    else
      up.bind(4);
    up.bind(5, isoUtc(ctx.clock.nowMs()));
    up.exec();
  });
  sendJson(res, 200, {{"ok", true}});
}

}  // namespace

void registerSessionRoutes(httplib::Server& server, Context& ctx) {
  server.Post(apiPath("/sync/sessions"), studentRoute(ctx, deliverSessions));
  server.Post(apiPath(R"(/questions/([^/]+)/flag)"), studentRoute(ctx, flagQuestion));
}

}  // namespace devserver
