/*
 * Moves the download's progress between BankState and the JSON document kept under one meta key.
 * Reading passes through parseBankState and both ways of writing through toJson, so these two must
 * agree on the field names. saveBankState writes at once, while bankStateEntry hands the same
 * write to the caller to commit with other changes.
 */
#include "core/bank/bank_state.h"

#include <algorithm>

#include "core/runtime/whole_number.h"
#include "core/store/database.h"

namespace kestrel::bank {

namespace {

// An absent key and a value wholeNumber rejects both end as `fallback`, so callers cannot tell
// them apart.
long long integerOr(const json& obj, const char* key, long long fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  return runtime::wholeNumber(*it).value_or(fallback);
}

}  // namespace

SubjectState BankState::entry(const std::string& subject) const {
  auto it = subjects.find(subject);
  return it == subjects.end() ? SubjectState{} : it->second;
}

std::optional<std::map<std::string, long long>> recordedCounts(const BankState& state) {
  // No subjects means nothing is known yet, which must not read as a bank counted at zero.
  if (state.subjects.empty()) return std::nullopt;
  std::map<std::string, long long> counts;
  for (const auto& [subject, entry] : state.subjects) {
    // One unfinished or uncounted subject voids the whole answer, since a partial map would look
    // like a full one.
    if (!entry.complete || !entry.stored) return std::nullopt;
    if (*entry.stored > 0) counts[subject] = *entry.stored;
  }
  return counts;
}

BankState parseBankState(const json& doc) {
  BankState state;
  if (!doc.is_object()) return state;
  if (auto it = doc.find("subjects"); it != doc.end() && it->is_object()) {
    for (const auto& [subject, raw] : it->items()) {
      if (!raw.is_object()) continue;
      SubjectState entry;
      entry.complete = raw.value("complete", false) == true;
      entry.version = integerOr(raw, "version", 0);
      // A page below 1 cannot be resumed from: start over at the first.
      entry.nextPage = integerOr(raw, "nextPage", 1);
      if (entry.nextPage < 1) entry.nextPage = 1;
      entry.refused = std::max(0LL, integerOr(raw, "refused", 0));
      // A negative or unreadable count stays absent rather than becoming 0, so recordedCounts
      // returns nullopt instead of reporting a wrong figure.
      if (auto stored = raw.find("stored"); stored != raw.end())
        if (const auto n = runtime::wholeNumber(*stored); n && *n >= 0) entry.stored = *n;
      state.subjects[subject] = entry;
    }
  }
  // A null marker keeps the default false, the value for no installed library.
  if (auto it = doc.find("library"); it != doc.end() && !it->is_null()) state.library = *it;
  if (auto it = doc.find("syncedAt"); it != doc.end() && it->is_string())
    state.syncedAt = it->get<std::string>();
  return state;
}

json toJson(const BankState& state) {
  json subjects = json::object();
  for (const auto& [subject, entry] : state.subjects) {
    subjects[subject] = {{"complete", entry.complete},
                         {"version", entry.version},
                         {"nextPage", entry.nextPage},
                         {"refused", entry.refused}};
    // The key is left out when there is no count, and parseBankState reads that back as absent.
    if (entry.stored) subjects[subject]["stored"] = *entry.stored;
  }
  return {{"subjects", std::move(subjects)},
          {"library", state.library},
          {"syncedAt", state.syncedAt ? json(*state.syncedAt) : json(nullptr)}};
}

BankState loadBankState(store::Database& db) {
  return parseBankState(db.getMeta(kBankStateKey));
}

void saveBankState(store::Database& db, const BankState& state) {
  db.setMeta(kBankStateKey, toJson(state));
}

store::SetEntry bankStateEntry(const BankState& state) {
  return store::Database::metaEntry(kBankStateKey, toJson(state));
}

}  // namespace kestrel::bank
