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
};

struct BankState {
  std::map<std::string, SubjectState> subjects;
  json library = false;  // the installed library's revision marker, or false
  std::optional<std::string> syncedAt;

  // The subject's entry, or the starting entry when it has none.
  SubjectState entry(const std::string& subject) const;
};

// Lenient: a missing or malformed document (or field) counts as a fresh start.
BankState parseBankState(const json& doc);
json toJson(const BankState& state);

// Both throw the database's failure ("Database is not open" when closed).
BankState loadBankState(store::Database& db);
void saveBankState(store::Database& db, const BankState& state);
// The same write, to land in one transaction with the page it follows.
store::SetEntry bankStateEntry(const BankState& state);

}  // namespace kestrel::bank
