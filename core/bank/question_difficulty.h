// The difficulty the bank gives its questions, for readers in other areas
// (the score forecast) that must not name the questions table.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kestrel::store {
class Database;
}

namespace kestrel::bank {

// Question id to its difficulty text ("easy", "medium", "hard", …) for those
// of `ids` that are in the bank with one; empty while no database is open.
std::map<std::string, std::string> difficultiesOf(store::Database& database,
                                                  const std::vector<std::string>& ids);

// How many questions of `subject` the bank holds per difficulty text (the
// mix a mock draws from); questions without one are not counted.
std::map<std::string, long long> difficultyCounts(store::Database& database,
                                                  const std::string& subject);

}  // namespace kestrel::bank
