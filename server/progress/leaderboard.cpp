#include "progress/leaderboard.h"

#include <chrono>
#include <sstream>
#include <vector>

#include "common/clock.h"
#include "common/http_json.h"

namespace devserver {

using json = nlohmann::json;

std::optional<std::string> periodStart(const std::string& period, int64_t today) {
  using namespace std::chrono;
  sys_days day{days(today)};
  if (period == "all") return std::nullopt;
  if (period == "week") {
    unsigned sinceMonday = (weekday(day).c_encoding() + 6) % 7;
    return isoUtc((today - sinceMonday) * 86400000).substr(0, 10);
  }
  if (period == "month") {
    year_month_day ymd{day};
    return isoUtc(sys_days(ymd.year() / ymd.month() / 1).time_since_epoch().count() * 86400000)
        .substr(0, 10);
  }
  throw HttpError(400, "`period` must be week, month or all.");
}

std::string publicName(const std::string& fullName) {
  std::istringstream in(fullName);
  std::vector<std::string> parts;
  for (std::string p; in >> p;) parts.push_back(p);
  if (parts.empty()) return "Student";
  std::string name = parts.front();
  if (parts.size() > 1) {
    // The whole first character, even when it takes several bytes.
    const std::string& last = parts.back();
    size_t len = 1;
    while (len < last.size() && (static_cast<unsigned char>(last[len]) & 0xC0) == 0x80) ++len;
    name += " " + last.substr(0, len) + ".";
  }
  return name;
}

json leaderboard(SQLite::Database& db, const std::optional<std::string>& start,
                 const std::string& me, int limit) {
  SQLite::Statement q(db,
                      "SELECT u.id, u.name, SUM(e.xp) AS total FROM ("
                      "  SELECT user_id, xp, study_date FROM sessions"
                      "  UNION ALL"
                      "  SELECT user_id, xp, study_date FROM word_results WHERE counted = 1"
                      ") e JOIN users u ON u.id = e.user_id "
                      "WHERE e.study_date >= ? GROUP BY u.id HAVING total > 0 "
                      // Ties go to who joined first; two sign-ups in one millisecond
                      // by the order they were stored, not by their random ids.
                      "ORDER BY total DESC, u.created_at, u.rowid");
  q.bind(1, start.value_or(""));
  json rows = json::array();
  json myRank = nullptr;
  int position = 0, rank = 0;
  int64_t previous = -1;
  while (q.executeStep()) {
    ++position;
    int64_t xp = q.getColumn(2).getInt64();
    if (xp != previous) rank = position;
    previous = xp;
    bool isMe = q.getColumn(0).getString() == me;
    if (isMe) myRank = rank;
    if (position <= limit || isMe)
      rows.push_back({{"rank", rank},
                      {"name", publicName(q.getColumn(1).getString())},
                      {"xp", xp},
                      {"is_me", isMe}});
    if (position >= limit && !myRank.is_null()) break;
  }
  return {{"leaderboard", rows}, {"my_rank", myRank}};
}

}  // namespace devserver
