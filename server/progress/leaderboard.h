// The XP rankings the app's leaderboard shows, computed from the delivered
// sessions and word drills each time they are asked for, so they never drift
// from the work the server accepted.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devserver {

// First study date of a period ("week" from Monday, "month" from the 1st) that
// contains `today` (days since the epoch); nothing for "all"; throws 400 otherwise.
std::optional<std::string> periodStart(const std::string& period, int64_t today);

// How a student appears to others: first name and the initial of the last.
std::string publicName(const std::string& fullName);

// XP earned from `start` on, from accepted sessions and counted word drills:
// {leaderboard: [{rank, name, xp, is_me}], my_rank}. Equal XP shares a rank.
// The student's own row follows the top `limit` when it ranks below them.
nlohmann::json leaderboard(SQLite::Database& db, const std::optional<std::string>& start,
                           const std::string& me, int limit);

}  // namespace devserver
