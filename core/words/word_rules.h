// The word drill's small rules, shared by the store and the screens: the six
// spaced-repetition boxes (a right answer moves a word up one box, a wrong one
// sends it back to the first, so it returns just before it would be forgotten),
// the mastery level each box is shown as, the drill XP, and the sentence
// highlighting of a word's forms ("generous" marks "generosity").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/progress/box_schedule.h"

namespace kestrel::words {

using json = nlohmann::json;

// The boxes are the shared schedule's; a word stays in the top box once mastered.
using progress::boxInterval;
using progress::kTopBox;

// The next schedule after an answer given on `today`. `previous` is a
// word_progress row (or null for a new word). Answers {box, due_on, correct,
// wrong, learned_on}.
json scheduleNext(const json& previous, bool right, const std::string& today);

// {key, label, tone} of a box: new / growing / strong / mastered.
json masteryLevel(std::optional<std::int64_t> box);

// XP of a daily drill that counts.
std::int64_t drillXp(std::int64_t correct);

// The sentence cut around the first form of `word`: [{text, hit}], without
// empty parts; the whole sentence as one part that is not a hit when no form occurs.
json highlightParts(std::string_view sentence, std::string_view word);

}  // namespace kestrel::words
