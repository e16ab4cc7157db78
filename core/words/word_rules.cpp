#include "core/words/word_rules.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/progress/box_schedule.h"
#include "core/runtime/args.h"
#include "core/words/word_text.h"

namespace kestrel::words {

namespace {

std::int64_t count(const json& row, const char* key) {
  return row.is_object() ? runtime::integerField(row, key).value_or(0) : 0;
}

// The stem a sentence is searched for: one ending taken off (the longest that
// matches), unless that leaves fewer than four letters.
std::vector<char32_t> stemOf(std::string_view word) {
  std::vector<char32_t> lower;
  for (const auto& p : decodeUtf8(word)) lower.push_back(lowerCodePoint(p.value));
  static const std::array<std::u32string_view, 6> kEndings = {U"ate", U"ous", U"ic",
                                                              U"al",  U"e",   U"y"};
  for (const auto ending : kEndings) {
    if (lower.size() < ending.size()) continue;
    if (!std::equal(ending.begin(), ending.end(), lower.end() - static_cast<long>(ending.size())))
      continue;
    if (lower.size() - ending.size() >= 4) lower.resize(lower.size() - ending.size());
    break;
  }
  return lower;
}

bool continuesForm(char32_t c) {
  return isLetter(c) || c == '\'' || c == '-' || c == 0x2019;
}

}  // namespace

json scheduleNext(const json& previous, bool right, const std::string& today) {
  const bool known = previous.is_object();
  const auto before = known ? runtime::integerField(previous, "box") : std::nullopt;
  const int box = static_cast<int>(std::clamp<std::int64_t>(before.value_or(1), 1, kTopBox));
  const int next = progress::moveBox(box, right).box;
  const auto learned = known ? runtime::textField(previous, "learned_on") : std::nullopt;
  return {{"box", next},
          {"due_on", progress::dueAfter(next, today)},
          {"correct", count(previous, "correct") + (right ? 1 : 0)},
          {"wrong", count(previous, "wrong") + (right ? 0 : 1)},
          {"learned_on", learned && !learned->empty() ? *learned : today}};
}

json masteryLevel(std::optional<std::int64_t> box) {
  const std::int64_t b = box.value_or(0);
  if (b >= 6) return {{"key", "mastered"}, {"label", "Mastered"}, {"tone", "navy"}};
  if (b >= 4) return {{"key", "strong"}, {"label", "Strong"}, {"tone", "green"}};
  if (b >= 2) return {{"key", "growing"}, {"label", "Getting there"}, {"tone", "blue"}};
  return {{"key", "new"}, {"label", "Learning"}, {"tone", "gold"}};
}

std::int64_t drillXp(std::int64_t correct) {
  return 20 + 3 * correct;
}

json highlightParts(std::string_view sentence, std::string_view word) {
  const auto stem = stemOf(word);
  const auto points = decodeUtf8(sentence);
  auto whole = [&] { return json::array({{{"text", std::string(sentence)}, {"hit", false}}}); };
  if (stem.empty()) return whole();
  for (std::size_t i = 0; i + stem.size() <= points.size(); ++i) {
    if (i > 0 && isWordChar(points[i - 1].value)) continue;
    bool same = true;
    for (std::size_t k = 0; k < stem.size() && same; ++k)
      same = lowerCodePoint(points[i + k].value) == stem[k];
    if (!same) continue;
    std::size_t end = i + stem.size();
    while (end < points.size() && continuesForm(points[end].value)) ++end;
    const std::size_t from = points[i].offset;
    const std::size_t to = end < points.size() ? points[end].offset : sentence.size();
    json parts = json::array();
    if (from > 0)
      parts.push_back({{"text", std::string(sentence.substr(0, from))}, {"hit", false}});
    parts.push_back({{"text", std::string(sentence.substr(from, to - from))}, {"hit", true}});
    if (to < sentence.size())
      parts.push_back({{"text", std::string(sentence.substr(to))}, {"hit", false}});
    return parts;
  }
  return whole();
}

}  // namespace kestrel::words
