// Test controls under /_dev/, present only with --dev-controls and answered only
// to this machine: they can fail requests, move time and sign students out.
#include <cctype>
#include <string>

#include "account/accounts.h"
#include "common/http_json.h"
#include "routes.h"
#include "stories/store.h"

namespace devserver {
namespace {

bool isLoopbackPeer(const std::string& addr) {
  return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1" ||
         addr.rfind("127.", 0) == 0;
}

// A page on any site can make the browser post a form or text here, but not a
// JSON body: that needs a preflight this server never grants. So the media type
// tells a test's call from a cross-site one.
bool isJsonBody(const httplib::Request& req) {
  std::string type = req.get_header_value("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/json";
}

bool isVersion(const std::string& v) {
  if (v.empty() || v.size() > 32) return false;
  for (char c : v)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
  return true;
}

using httplib::Request;
using httplib::Response;
using DevHandler = void (*)(Context& ctx, const json& body, Response& res);

// Every control checks the caller and the body the same way before it acts.
httplib::Server::Handler devRoute(Context& ctx, DevHandler handler) {
  return guarded([&ctx, handler](const Request& req, Response& res) {
    if (!isLoopbackPeer(req.remote_addr))
      throw HttpError(403, "Dev controls answer only this machine.");
    if (!isJsonBody(req)) throw HttpError(415, "Dev controls take a JSON body.");
    handler(ctx, parseObjectBody(req), res);
  });
}

// A feature switch's value: true or false, nothing else.
bool requireFlag(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_boolean())
    throw HttpError(400, std::string("`") + key + "` must be true or false.");
  return it->get<bool>();
}

// The next `count` requests to `path` fail as described; /_dev/ itself is
// never faulted, so a test can always clear what it set.
void addFault(Context& ctx, const json& body, Response& res) {
  std::string path = requireString(body, "path", 512);
  if (path.front() != '/' || path.rfind("/_dev/", 0) == 0)
    throw HttpError(400, "`path` must be a server path outside /_dev/.");
  Fault f;
  f.remaining = body.contains("count") ? int(requireInt(body, "count", 1, 10000)) : 1;
  f.status = body.contains("status") ? int(requireInt(body, "status", 100, 599)) : 0;
  f.delayMs = body.contains("delay_ms") ? int(requireInt(body, "delay_ms", 0, 120000)) : 0;
  if (body.contains("drop")) {
    if (!body["drop"].is_boolean()) throw HttpError(400, "`drop` must be true or false.");
    f.drop = body["drop"];
  }
  if (body.contains("body")) f.body = requireString(body, "body", 2u << 20);
  ctx.faults.add(path, f);
  sendJson(res, 200, {{"ok", true}});
}

void clearFaults(Context& ctx, const json&, Response& res) {
  ctx.faults.clear();
  sendJson(res, 200, {{"ok", true}});
}

void shiftClock(Context& ctx, const json& body, Response& res) {
  ctx.clock.shift(requireInt(body, "shift_ms", -10LL * 365 * 86400000, 10LL * 365 * 86400000));
  sendJson(res, 200, {{"offset_ms", ctx.clock.offsetMs()}, {"now", isoUtc(ctx.clock.nowMs())}});
}

void publishRevision(Context& ctx, const json& body, Response& res) {
  std::string subject = requireString(body, "subject", 32);
  int count = body.contains("count") ? int(requireInt(body, "count", 1, 100000)) : 5;
  json result = ctx.bank.publishRevision(subject, count);
  if (result.is_null()) throw HttpError(404, "That subject has no questions.");
  sendJson(res, 200, result);
}

// Signs a student out everywhere, found by id or by email.
void revokeStudent(Context& ctx, const json& body, Response& res) {
  auto user = optionalString(body, "user_id", 64);
  auto email = optionalString(body, "email", 254);
  if (!user && !email) throw HttpError(400, "`user_id` or `email` is required.");
  int revoked = ctx.storage.with([&](SQLite::Database& db) {
    std::string id = user.value_or("");
    if (!user) {
      SQLite::Statement q(db, "SELECT id FROM users WHERE email = ?");
      q.bind(1, *email);
      if (!q.executeStep()) throw HttpError(404, "No such student.");
      id = q.getColumn(0).getString();
    }
    return revokeTokens(db, id);
  });
  sendJson(res, 200, {{"revoked", revoked}});
}

void switchWords(Context& ctx, const json& body, Response& res) {
  ctx.words.setEnabled(requireFlag(body, "enabled"));
  sendJson(res, 200, {{"enabled", ctx.words.enabled()}});
}

void switchTutor(Context& ctx, const json& body, Response& res) {
  ctx.tutorAvailable = requireFlag(body, "available");
  sendJson(res, 200, {{"available", ctx.tutorAvailable.load()}});
}

// The versions the app compares itself with; null removes a key. Checked
// whole before any of it is applied.
void setAppConfig(Context& ctx, const json& body, Response& res) {
  std::lock_guard lock(ctx.appMutex);
  json next = ctx.appConfig;
  for (const char* key : {"min_version", "latest_version"}) {
    if (!body.contains(key)) continue;
    if (body[key].is_null()) {
      next.erase(key);
      continue;
    }
    auto v = optionalString(body, key, 32);
    if (!v || !isVersion(*v))
      throw HttpError(400, std::string("`") + key + "` must be a version like 1.2.3.");
    next[key] = *v;
  }
  if (body.contains("update_url")) {
    if (body["update_url"].is_null())
      next.erase("update_url");
    else
      next["update_url"] = requireString(body, "update_url", 2048);
  }
  ctx.appConfig = next;
  sendJson(res, 200, {{"app", next}});
}

// Story review: how long new photos stay pending, and an immediate verdict on one.
void reviewStories(Context& ctx, const json& body, Response& res) {
  auto delay = body.contains("review_delay_ms")
                   ? std::optional<int64_t>(requireInt(body, "review_delay_ms", 0, 86400000))
                   : std::nullopt;
  auto id = optionalString(body, "id", 64);
  auto verdict = optionalString(body, "verdict", 16);
  if (id && (!verdict || (*verdict != "approved" && *verdict != "rejected")))
    throw HttpError(400, "`verdict` must be approved or rejected.");
  ctx.storage.with([&](SQLite::Database& db) {
    if (delay) stories::setReviewDelayMs(db, *delay);
    if (id && !stories::setVerdict(db, *id, *verdict == "approved", ctx.clock.nowMs()))
      throw HttpError(404, "No such story.");
  });
  sendJson(res, 200, {{"ok", true}});
}

}  // namespace

void registerDevRoutes(httplib::Server& server, Context& ctx) {
  server.Post("/_dev/fault", devRoute(ctx, addFault));
  server.Post("/_dev/faults/clear", devRoute(ctx, clearFaults));
  server.Post("/_dev/clock", devRoute(ctx, shiftClock));
  server.Post("/_dev/bank/publish", devRoute(ctx, publishRevision));
  server.Post("/_dev/revoke", devRoute(ctx, revokeStudent));
  server.Post("/_dev/words", devRoute(ctx, switchWords));
  server.Post("/_dev/tutor", devRoute(ctx, switchTutor));
  server.Post("/_dev/app-config", devRoute(ctx, setAppConfig));
  server.Post("/_dev/stories", devRoute(ctx, reviewStories));
}

}  // namespace devserver
