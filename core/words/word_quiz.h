// The quiz builder: turns word records into JAMB-style questions (nearest in
// meaning, opposite in meaning, fill the gap, which word has this meaning).
// Every choice it makes comes from a random source seeded by text, and the
// draws are taken in one fixed order, so the same seed and words give the same
// questions and option order on every machine: a student who reopens a day's
// drill sees the quiz they saw before.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::words {

using json = nlohmann::json;

// A small hash-seeded generator; all arithmetic on unsigned 32-bit integers.
class SeededRandom {
 public:
  explicit SeededRandom(std::string_view seed);
  // The next number in [0, 1).
  double next();

 private:
  std::uint32_t h_;
};

// A shuffled copy (the input is untouched): from the last position down to the
// second, swap with floor(draw x (i + 1)).
template <class T>
std::vector<T> shuffled(std::vector<T> items, SeededRandom& random) {
  for (std::size_t i = items.size(); i-- > 1;) {
    const auto j = static_cast<std::size_t>(random.next() * static_cast<double>(i + 1));
    std::swap(items[i], items[j]);
  }
  return items;
}

// Two word records are related when they are the same word, one's headword is
// among the other's headword, synonyms and antonyms, or they share a synonym.
bool related(const json& a, const json& b);

// The daily quiz: each day word's first and second question interleaved with
// the review questions (labelled "Review"). `known` and `pool` supply wrong options.
json buildDrill(const json& words, const json& reviewWords, const json& known, const json& pool,
                std::string_view seed);
// The review drill: the words shuffled, one question each, no labels.
json buildReview(const json& words, const json& known, const json& pool, std::string_view seed);

}  // namespace kestrel::words
