// Where the bank files a question and which revision of it it holds, for
// readers in other areas (the mistake notebook) that must not name the
// questions table: a question withdrawn or revised by the server leaves them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::store {
class Database;
}

namespace kestrel::bank {

struct QuestionVersion {
  std::string subject;
  std::optional<std::string> topic;
  std::int64_t version = 1;
};

// The bank's entry for those of `ids` it holds; empty while no database is open.
std::map<std::string, QuestionVersion> versionsOf(store::Database& database,
                                                  const std::vector<std::string>& ids);

}  // namespace kestrel::bank
