// Session delivery: the finished sessions the app's outbox sends, checked and
// scored against the server's bank. Each is stored once by its id, so a resend
// after a lost reply counts nothing twice.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>
#include <string>

#include "context.h"

namespace devserver {

// One session the app delivered: checked, scored against the bank and stored
// once. Answers {id, status "accepted", xp, correct, total}, {id, status
// "accepted", duplicate} for a replay, or {id, status "rejected", message}.
nlohmann::json deliverSession(Context& ctx, SQLite::Database& db, const std::string& user,
                              const nlohmann::json& s);

}  // namespace devserver
