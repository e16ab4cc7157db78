/*
 * Keeps the users and tokens tables and builds the account record from the user's row, the
 * sessions and the word drills. Callers pass in the open database, and no function here starts a
 * transaction, so grouping several steps is up to them. findOrCreateUser yields the user id that
 * issueToken and accountFor take; bearerHash turns a request's token into the form in which
 * issueToken stored it.
 */
#include "account/accounts.h"

#include "common/crypto.h"
#include "common/http_json.h"
#include "progress/progress.h"
#include "words/results.h"

namespace devserver {

using json = nlohmann::json;

namespace {

// Draws codes until one is free. Each character comes from two hex digits, 0 to 255, reduced
// modulo the alphabet's 32 characters: "2f" is 47, 47 % 32 is 15, which picks R. As 256 is a
// multiple of 32, the reduction favours no character.
std::string newReferralCode(SQLite::Database& db) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (;;) {
    std::string raw = sha256Hex(randomToken(16)), code;
    for (size_t i = 0; i < 8; ++i)
      code += kAlphabet[std::stoi(raw.substr(i * 2, 2), nullptr, 16) % 32];
    SQLite::Statement q(db, "SELECT 1 FROM users WHERE referral_code = ?");
    q.bind(1, code);
    if (!q.executeStep()) return code;
  }
}

}  // namespace

json accountFor(Context& ctx, SQLite::Database& db, const std::string& userId) {
  SQLite::Statement u(
      db, "SELECT id, name, email, created_at, referral_code, setup FROM users WHERE id = ?");
  u.bind(1, userId);
  if (!u.executeStep()) throw HttpError(401, "Your session has ended.");
  std::string code = u.getColumn(4).getString();
  json setup = u.getColumn(5).isNull() ? json(nullptr) : json::parse(u.getColumn(5).getString());

  // A referral counts once the invited student's first session was accepted.
  SQLite::Statement r(db,
                      "SELECT COUNT(*) FROM users WHERE referred_by = ? AND EXISTS "
                      "(SELECT 1 FROM sessions s WHERE s.user_id = users.id)");
  r.bind(1, code);
  // COUNT without GROUP BY gives one row even when nothing matches, so the step needs no check.
  r.executeStep();
  int referrals = r.getColumn(0).getInt();

  std::vector<SessionFigures> figures;
  SQLite::Statement s(db, "SELECT study_date, xp FROM sessions WHERE user_id = ?");
  s.bind(1, userId);
  while (s.executeStep())
    figures.push_back(
        {parseStudyDate(s.getColumn(0).getString()).value_or(0), s.getColumn(1).getInt()});

  // The first statement still stands on the user's row, so its columns can be read this late.
  return {
      {"user",
       {{"id", u.getColumn(0).getString()},
        {"name", u.getColumn(1).getString()},
        {"email", u.getColumn(2).getString()},
        {"created_at", u.getColumn(3).getString()}}},
      {"setup", setup},
      {"referral", {{"code", code}, {"count", referrals}, {"link", ctx.origin + "/join/" + code}}},
      {"progress", computeProgress(figures, referrals, wordDrillFigures(db, userId))}};
}

std::string findOrCreateUser(Context& ctx, SQLite::Database& db, const std::string& name,
                             const std::string& email, const std::string& ref, bool& created,
                             const std::function<void()>& beforeCreating) {
  SQLite::Statement q(db, "SELECT id FROM users WHERE email = ?");
  q.bind(1, email);
  if (q.executeStep()) {
    created = false;
    return q.getColumn(0).getString();
  }
  // Runs before any write, so a throw here leaves no half-made account.
  if (beforeCreating) beforeCreating();
  created = true;
  std::string id = "u_" + randomToken(12);
  std::string code = newReferralCode(db);
  SQLite::Statement referrer(db, "SELECT 1 FROM users WHERE referral_code = ?");
  referrer.bind(1, ref);
  // An unknown invitation code does not stop the sign-up; referred_by is then stored as NULL.
  bool knownRef = !ref.empty() && referrer.executeStep();
  SQLite::Statement ins(
      db,
      "INSERT INTO users (id, name, email, created_at, referral_code, referred_by) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  ins.bind(1, id);
  ins.bind(2, name);
  ins.bind(3, email);
  ins.bind(4, isoUtc(ctx.clock.nowMs()));
  ins.bind(5, code);
  if (knownRef)
    ins.bind(6, ref);
  else
    ins.bind(6);
  ins.exec();
  return id;
}

// The plain token leaves only in the return value, while the table gets its hash.
IssuedToken issueToken(Context& ctx, SQLite::Database& db, const std::string& userId) {
  std::string token = randomToken(32);
  int64_t expires = ctx.clock.nowMs() + kTokenLifetimeMs;
  SQLite::Statement ins(db, "INSERT INTO tokens (hash, user_id, expires_at) VALUES (?, ?, ?)");
  ins.bind(1, sha256Hex(token));
  ins.bind(2, userId);
  ins.bind(3, expires);
  ins.exec();
  return {token, isoUtc(expires)};
}

std::string bearerHash(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  static const std::string kPrefix = "Bearer ";
  // A header of 7 characters or fewer has no room for a token after "Bearer ", and one above 512
  // is not hashed at all.
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0 ||
      header.size() > 512)
    return "";
  return sha256Hex(header.substr(kPrefix.size()));
}

// Tutor messages carry no user id and are found through their threads, so they must go before the
// threads do.
void deleteUser(SQLite::Database& db, const std::string& userId) {
  for (const char* sql :
       {"DELETE FROM tokens WHERE user_id = ?", "DELETE FROM auth_codes WHERE user_id = ?",
        "DELETE FROM sessions WHERE user_id = ?", "DELETE FROM flags WHERE user_id = ?",
        "DELETE FROM word_results WHERE user_id = ?", "DELETE FROM word_progress WHERE user_id = ?",
        "DELETE FROM tutor_messages WHERE thread_id IN "
        "(SELECT id FROM tutor_threads WHERE user_id = ?)",
        "DELETE FROM tutor_threads WHERE user_id = ?", "DELETE FROM users WHERE id = ?"}) {
    SQLite::Statement st(db, sql);
    st.bind(1, userId);
    st.exec();
  }
}

int revokeTokens(SQLite::Database& db, const std::string& userId) {
  SQLite::Statement st(db, "DELETE FROM tokens WHERE user_id = ?");
  st.bind(1, userId);
  // exec returns the number of rows deleted, which is the number of tokens ended.
  return st.exec();
}

}  // namespace devserver
