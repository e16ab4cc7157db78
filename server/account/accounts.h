// Student accounts on the server: the account record that every reply which
// changes progress carries, sign-in tokens (stored only as hashes) and the
// removal of a student. One place builds the record, so every route answers
// the app with the same shape.
#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "context.h"

namespace devserver {

struct IssuedToken {
  std::string token;
  std::string expiresAt;
};

// The account record the app holds: user, setup, referral, progress.
nlohmann::json accountFor(Context& ctx, SQLite::Database& db, const std::string& userId);

// Finds the user with this e-mail or creates one; `created` tells which.
// `beforeCreating`, when given, runs just before a new account is made and may
// throw to refuse it.
std::string findOrCreateUser(Context& ctx, SQLite::Database& db, const std::string& name,
                             const std::string& email, const std::string& ref, bool& created,
                             const std::function<void()>& beforeCreating = {});

IssuedToken issueToken(Context& ctx, SQLite::Database& db, const std::string& userId);

// The hash of the request's bearer token (empty when there is none).
std::string bearerHash(const httplib::Request& req);

// Removes the student and their sign-in, delivered work and tutor threads;
// runs inside the caller's transaction (their stories go with them there too).
void deleteUser(SQLite::Database& db, const std::string& userId);
int revokeTokens(SQLite::Database& db, const std::string& userId);

}  // namespace devserver
