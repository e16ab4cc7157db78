#include "core/bank/question_stats.h"

namespace kestrel::bank {

namespace {

// One statement for a whole submit: the tallies arrive as one JSON list.
constexpr const char* kCountAnswers =
    "INSERT INTO question_stats (question_id, seen, correct) SELECT json_extract(value, '$[0]'),"
    " json_extract(value, '$[1]'), json_extract(value, '$[2]') FROM json_each(?) WHERE true"
    " ON CONFLICT (question_id) DO UPDATE SET seen = seen + excluded.seen,"
    " correct = correct + excluded.correct";

}  // namespace

store::SetEntry countAnswers(nlohmann::json tallies) {
  return {kCountAnswers, nlohmann::json::array({tallies.dump()})};
}

}  // namespace kestrel::bank
