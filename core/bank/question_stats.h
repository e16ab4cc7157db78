// How often each question was answered and how often rightly, kept by the bank
// so a selection reads one row per candidate off the key instead of probing
// the whole answer history. The answers themselves belong to the session
// engine: it hands each submit's tallies (and, once, the tallies of a file's
// earlier answers) to the statement here, in the same transaction as the
// answers, so the two never disagree. A question withdrawn from the bank keeps
// its row: if it comes back, its history still counts.
#pragma once

#include <nlohmann/json.hpp>

#include "core/store/database.h"

namespace kestrel::bank {

// Adds [[question id, times answered, times right], ...] to the stats.
store::SetEntry countAnswers(nlohmann::json tallies);

}  // namespace kestrel::bank
