// What the progress figures take from the daily word drills, read here because
// the words area owns their table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::store {
class Database;
}

namespace kestrel::words {

// Distinct study days of the finished drills, in order.
std::vector<std::string> drillStudyDates(store::Database& db);
// XP of finished drills the server has not accepted yet.
std::int64_t drillsUnsentXp(store::Database& db);

}  // namespace kestrel::words
