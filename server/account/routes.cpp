// The account's API: trading a sign-in code for a token, refreshing and
// dropping tokens, the account record, its setup and its deletion.
#include <set>

#include "account/accounts.h"
#include "account/student_route.h"
#include "common/crypto.h"
#include "common/http_json.h"
#include "routes.h"
#include "stories/store.h"

namespace devserver {
namespace {

using httplib::Request;
using httplib::Response;

json validSetup(const json& body) {
  const json& subjects = requireArray(body, "subjects", 4);
  std::set<std::string> seen;
  json list = json::array();
  for (const auto& s : subjects) {
    if (!s.is_string() || !isSubjectId(s.get<std::string>()))
      throw HttpError(400, "`subjects` holds an unknown subject.");
    if (!seen.insert(s.get<std::string>()).second)
      throw HttpError(400, "`subjects` names a subject twice.");
    list.push_back(s);
  }
  std::string date = requireString(body, "exam_date", 10);
  if (!parseStudyDate(date)) throw HttpError(400, "`exam_date` must be a date written YYYY-MM-DD.");
  int64_t target = requireInt(body, "target_score", 0, 400);
  return {{"subjects", list}, {"exam_date", date}, {"target_score", target}};
}

// The browser's sign-in left a one-time code; the app trades it, with the
// PKCE verifier only it holds, for its first token.
void exchangeCode(Context& ctx, const Request& req, Response& res) {
  json body = parseObjectBody(req);
  std::string code = requireString(body, "code", 256);
  std::string verifier = requireString(body, "verifier", 128);
  if (verifier.size() < 43) throw HttpError(400, "`verifier` is too short.");
  json reply = ctx.storage.with([&](SQLite::Database& db) -> json {
    SQLite::Transaction tx(db);
    SQLite::Statement q(
        db, "SELECT user_id, challenge, is_new, expires_at FROM auth_codes WHERE hash = ?");
    q.bind(1, sha256Hex(code));
    if (!q.executeStep())
      throw HttpError(400, "This sign-in code is not valid. Please sign in again.");
    std::string user = q.getColumn(0).getString(), challenge = q.getColumn(1).getString();
    bool isNew = q.getColumn(2).getInt() != 0;
    int64_t expires = q.getColumn(3).getInt64();
    q.reset();
    // Spent on the first attempt, right or wrong, so a code cannot be guessed at.
    SQLite::Statement del(db, "DELETE FROM auth_codes WHERE hash = ?");
    del.bind(1, sha256Hex(code));
    del.exec();
    tx.commit();
    if (expires <= ctx.clock.nowMs())
      throw HttpError(400, "This sign-in code has expired. Please sign in again.");
    if (!constantTimeEquals(pkceChallenge(verifier), challenge))
      throw HttpError(400, "This sign-in could not be verified. Please sign in again.");
    IssuedToken t = issueToken(ctx, db, user);
    return {{"token", t.token},
            {"token_expires_at", t.expiresAt},
            {"account", accountFor(ctx, db, user)},
            {"is_new", isNew}};
  });
  sendJson(res, 200, reply);
}

void showAccount(Context& ctx, const Request&, Response& res, const std::string& user) {
  sendJson(res, 200, {{"account", ctx.storage.with([&](SQLite::Database& db) {
                         return accountFor(ctx, db, user);
                       })}});
}

// The old token is cut short, not revoked: requests already in flight with it
// still succeed for a moment.
void refreshToken(Context& ctx, const Request& req, Response& res, const std::string& user) {
  optionalObjectBody(req);
  IssuedToken t = ctx.storage.with([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    SQLite::Statement old(db, "UPDATE tokens SET expires_at = MIN(expires_at, ?) WHERE hash = ?");
    old.bind(1, ctx.clock.nowMs() + kOldTokenGraceMs);
    old.bind(2, bearerHash(req));
    old.exec();
    IssuedToken issued = issueToken(ctx, db, user);
    tx.commit();
    return issued;
  });
  sendJson(res, 200, {{"token", t.token}, {"token_expires_at", t.expiresAt}});
}

// Only the token this device holds goes; the student's other devices stay signed in.
void signOut(Context& ctx, const Request& req, Response& res, const std::string&) {
  ctx.storage.with([&](SQLite::Database& db) {
    SQLite::Statement del(db, "DELETE FROM tokens WHERE hash = ?");
    del.bind(1, bearerHash(req));
    del.exec();
  });
  sendJson(res, 200, {{"ok", true}});
}

// The photos are removed only after the rows are gone, so a failed deletion
// never leaves stories pointing at missing files.
void deleteAccount(Context& ctx, const Request&, Response& res, const std::string& user) {
  auto photos = ctx.storage.with([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    auto files = stories::forgetStudent(db, user);
    deleteUser(db, user);
    tx.commit();
    return files;
  });
  stories::removePhotos(ctx.config.dataDir, photos);
  sendJson(res, 200, {{"ok", true}});
}

void saveSetup(Context& ctx, const Request& req, Response& res, const std::string& user) {
  json setup = validSetup(parseObjectBody(req));
  json account = ctx.storage.with([&](SQLite::Database& db) {
    SQLite::Statement up(db, "UPDATE users SET setup = ? WHERE id = ?");
    up.bind(1, setup.dump());
    up.bind(2, user);
    up.exec();
    return accountFor(ctx, db, user);
  });
  sendJson(res, 200, {{"account", account}});
}

}  // namespace

void registerAccountRoutes(httplib::Server& server, Context& ctx) {
  server.Post(apiPath("/auth/desktop/exchange"), openRoute(ctx, exchangeCode));
  server.Get(apiPath("/auth/me"), studentRoute(ctx, showAccount));
  server.Post(apiPath("/auth/token/refresh"), studentRoute(ctx, refreshToken));
  server.Post(apiPath("/auth/logout"), studentRoute(ctx, signOut));
  server.Delete(apiPath("/auth/account"), studentRoute(ctx, deleteAccount));
  server.Post(apiPath("/auth/setup"), studentRoute(ctx, saveSetup));
}

}  // namespace devserver
