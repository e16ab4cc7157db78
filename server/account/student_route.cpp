/*
 * Turns a request's bearer token into a student id and runs that check in front of a handler, so a
 * 401 is thrown before the handler starts.
 */
#include "account/student_route.h"

#include "account/accounts.h"
#include "common/http_json.h"

namespace devserver {
namespace {

std::string authenticate(Context& ctx, const httplib::Request& req) {
  std::string hash = bearerHash(req);
  if (hash.empty()) throw HttpError(401, "Sign in to continue.");
  auto user = ctx.storage.with([&](SQLite::Database& db) -> std::string {
    SQLite::Statement q(db, "SELECT user_id FROM tokens WHERE hash = ? AND expires_at > ?");
    q.bind(1, hash);
    q.bind(2, ctx.clock.nowMs());
    // An empty string stands for no row, whether the token is unknown or past its expiry.
    return q.executeStep() ? q.getColumn(0).getString() : "";
  });
  if (user.empty()) throw HttpError(401, "Your session has ended. Please sign in again.");
  return user;
}

}  // namespace

httplib::Server::Handler studentRoute(Context& ctx, StudentHandler handler) {
  // The returned handler keeps a reference to ctx, which must outlive it.
  return guarded(
      [&ctx, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        handler(ctx, req, res, authenticate(ctx, req));
      });
}

}  // namespace devserver
