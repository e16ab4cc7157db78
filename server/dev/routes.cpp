// Test controls under /_dev/, present only with --dev-controls and answered only
// to this machine: they can fail requests, move time and sign students out.
#include <cctype>
#include <string>

#include "auth/accounts.h"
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

}  // namespace

void registerDevRoutes(httplib::Server& server, Context& ctx) {
  using httplib::Request;
  using httplib::Response;
  auto dev = [&ctx](auto handler) {
    return guarded([&ctx, handler](const Request& req, Response& res) {
      if (!isLoopbackPeer(req.remote_addr))
        throw HttpError(403, "Dev controls answer only this machine.");
      if (!isJsonBody(req)) throw HttpError(415, "Dev controls take a JSON body.");
      handler(ctx, parseObjectBody(req), res);
    });
  };

  server.Post("/_dev/fault", dev([](Context& c, const json& body, Response& res) {
                std::string path = requireString(body, "path", 512);
                if (path.front() != '/' || path.rfind("/_dev/", 0) == 0)
                  throw HttpError(400, "`path` must be a server path outside /_dev/.");
                Fault f;
                f.remaining = body.contains("count") ? int(requireInt(body, "count", 1, 10000)) : 1;
                f.status = body.contains("status") ? int(requireInt(body, "status", 100, 599)) : 0;
                f.delay_ms =
                    body.contains("delay_ms") ? int(requireInt(body, "delay_ms", 0, 120000)) : 0;
                if (body.contains("drop")) {
                  if (!body["drop"].is_boolean())
                    throw HttpError(400, "`drop` must be true or false.");
                  f.drop = body["drop"];
                }
                if (body.contains("body")) f.body = requireString(body, "body", 2u << 20);
                c.faults.add(path, f);
                sendJson(res, 200, {{"ok", true}});
              }));

  server.Post("/_dev/faults/clear", dev([](Context& c, const json&, Response& res) {
                c.faults.clear();
                sendJson(res, 200, {{"ok", true}});
              }));

  server.Post(
      "/_dev/clock", dev([](Context& c, const json& body, Response& res) {
        c.clock.shift(requireInt(body, "shift_ms", -10LL * 365 * 86400000, 10LL * 365 * 86400000));
        sendJson(res, 200, {{"offset_ms", c.clock.offsetMs()}, {"now", isoUtc(c.clock.nowMs())}});
      }));

  server.Post("/_dev/bank/publish", dev([](Context& c, const json& body, Response& res) {
                std::string subject = requireString(body, "subject", 32);
                int count = body.contains("count") ? int(requireInt(body, "count", 1, 100000)) : 5;
                json result = c.bank.publishRevision(subject, count);
                if (result.is_null()) throw HttpError(404, "That subject has no questions.");
                sendJson(res, 200, result);
              }));

  server.Post("/_dev/revoke", dev([](Context& c, const json& body, Response& res) {
                auto user = optionalString(body, "user_id", 64);
                auto email = optionalString(body, "email", 254);
                if (!user && !email) throw HttpError(400, "`user_id` or `email` is required.");
                int revoked = c.storage.with([&](SQLite::Database& db) {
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
              }));

  // Feature switches: the word drill can be paused, the tutor made unavailable.
  auto flag = [](const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_boolean())
      throw HttpError(400, std::string("`") + key + "` must be true or false.");
    return it->get<bool>();
  };
  server.Post("/_dev/words", dev([flag](Context& c, const json& body, Response& res) {
                c.words.setEnabled(flag(body, "enabled"));
                sendJson(res, 200, {{"enabled", c.words.enabled()}});
              }));
  server.Post("/_dev/tutor", dev([flag](Context& c, const json& body, Response& res) {
                c.tutor_available = flag(body, "available");
                sendJson(res, 200, {{"available", c.tutor_available.load()}});
              }));

  server.Post("/_dev/app-config", dev([](Context& c, const json& body, Response& res) {
                std::lock_guard lock(c.app_mutex);
                json next = c.app_config;
                for (const char* key : {"min_version", "latest_version"}) {
                  if (!body.contains(key)) continue;
                  if (body[key].is_null()) {
                    next.erase(key);
                    continue;
                  }
                  auto v = optionalString(body, key, 32);
                  if (!v || !isVersion(*v))
                    throw HttpError(400,
                                    std::string("`") + key + "` must be a version like 1.2.3.");
                  next[key] = *v;
                }
                if (body.contains("update_url")) {
                  if (body["update_url"].is_null())
                    next.erase("update_url");
                  else
                    next["update_url"] = requireString(body, "update_url", 2048);
                }
                c.app_config = next;
                sendJson(res, 200, {{"app", next}});
              }));

  // Story review: how long new photos stay pending, and an immediate verdict on one.
  server.Post("/_dev/stories", dev([](Context& c, const json& body, Response& res) {
                auto delay =
                    body.contains("review_delay_ms")
                        ? std::optional<int64_t>(requireInt(body, "review_delay_ms", 0, 86400000))
                        : std::nullopt;
                auto id = optionalString(body, "id", 64);
                auto verdict = optionalString(body, "verdict", 16);
                if (id && (!verdict || (*verdict != "approved" && *verdict != "rejected")))
                  throw HttpError(400, "`verdict` must be approved or rejected.");
                c.storage.with([&](SQLite::Database& db) {
                  if (delay) stories::setReviewDelayMs(db, *delay);
                  if (id && !stories::setVerdict(db, *id, *verdict == "approved", c.clock.nowMs()))
                    throw HttpError(404, "No such story.");
                });
                sendJson(res, 200, {{"ok", true}});
              }));
}

}  // namespace devserver
