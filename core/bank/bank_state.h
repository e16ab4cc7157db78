// What the device holds of the question bank: per subject whether every page
// is stored, the highest revision stored, the page to resume from and how many
// items the download refused; the
// library marker last installed; when the last download finished. Kept as one
// JSON document in meta "bank_state" so an interrupted download resumes.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/store/database.h"

namespace kestrel::bank {

using json = nlohmann::json;

inline constexpr const char* kBankStateKey = "bank_state";

struct SubjectState {
  bool complete = false;
  long long version = 0;
  long long nextPage = 1;
  // Items of the subject's download left out as unreadable. They count toward
  // the manifest's total, or a subject with one bad item would look incomplete
  // and be downloaded again on every run.
  long long refused = 0;
  // The subject's questions in this database, counted when its download last
  // finished; absent while one is writing (every page that changes a complete
  // subject clears it in its own transaction) or in a database older than the
  // record. A run compares it with the manifest instead of counting the table.
  std::optional<long long> stored{};
};

struct BankState {
  std::map<std::string, SubjectState> subjects;
  json library = false;  // the installed library's revision marker, or false
  std::optional<std::string> syncedAt;

  // The subject's entry, or the starting entry when it has none.
  SubjectState entry(const std::string& subject) const;
};

// The questions per subject as the downloads recorded them, or nullopt unless
// every subject is complete with a record: the question counts then need no
// count of the table. Subjects that hold none are left out.
std::optional<std::map<std::string, long long>> recordedCounts(const BankState& state);

// Lenient: a missing or malformed document (or field) counts as a fresh start.
BankState parseBankState(const json& doc);
json toJson(const BankState& state);

// Both throw the database's failure ("Database is not open" when closed).
BankState loadBankState(store::Database& db);
void saveBankState(store::Database& db, const BankState& state);
// The same write, to land in one transaction with the page it follows.
store::SetEntry bankStateEntry(const BankState& state);

}  // namespace kestrel::bank
