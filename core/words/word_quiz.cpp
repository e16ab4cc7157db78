#include "core/words/word_quiz.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/runtime/args.h"
#include "core/words/word_text.h"

namespace kestrel::words {

namespace {

constexpr std::size_t kWrongOptions = 3;
constexpr const char* kGapMark = "_____";

std::vector<std::string> texts(const json& record, const char* key) {
  std::vector<std::string> out;
  if (!record.is_object()) return out;
  auto it = record.find(key);
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::string headword(const json& record) {
  return runtime::textOr(record, "word");
}

bool containsLower(const std::vector<std::string>& list, const std::string& lower) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return lowerText(s) == lower; });
}

// The word's headword, synonyms and antonyms in lower case: never a wrong option.
std::vector<std::string> ownTexts(const json& word) {
  std::vector<std::string> out{lowerText(headword(word))};
  for (const auto& s : texts(word, "synonyms")) out.push_back(lowerText(s));
  for (const auto& s : texts(word, "antonyms")) out.push_back(lowerText(s));
  return out;
}

// The meaning inside a sentence of feedback: first letter in lower case, and
// closed with a full stop so the next sentence never runs on.
std::string meaningSentence(const json& word) {
  std::string text = lowerFirst(runtime::textOr(word, "meaning"));
  if (text.empty() || (text.back() != '.' && text.back() != '!' && text.back() != '?')) text += '.';
  return text;
}

std::string quoted(const std::string& text) {
  return "\u201C" + text + "\u201D";
}

// Where `word` first occurs as a whole word (any case) in `text`: byte range.
std::optional<std::pair<std::size_t, std::size_t>> wholeWord(const std::string& text,
                                                             const std::string& word) {
  const auto needle = decodeUtf8(lowerText(word));
  const auto points = decodeUtf8(text);
  if (needle.empty()) return std::nullopt;
  for (std::size_t i = 0; i + needle.size() <= points.size(); ++i) {
    if (i > 0 && isWordChar(points[i - 1].value)) continue;
    const std::size_t end = i + needle.size();
    if (end < points.size() && isWordChar(points[end].value)) continue;
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k)
      same = lowerCodePoint(points[i + k].value) == needle[k].value;
    if (!same) continue;
    return std::make_pair(points[i].offset, end < points.size() ? points[end].offset : text.size());
  }
  return std::nullopt;
}

// The first example with the word blanked out, when one holds the word itself.
std::optional<std::string> gapSentence(const json& word) {
  const std::string w = headword(word);
  for (const auto& example : texts(word, "examples")) {
    if (auto at = wholeWord(example, w))
      return example.substr(0, at->first) + kGapMark + example.substr(at->second);
  }
  return std::nullopt;
}

struct Context {
  std::vector<const json*> others;  // the other words of the drill
  const json& known;
  const json& pool;
  SeededRandom& random;
};

std::vector<const json*> poolWords(const json& pool, const std::string* pos) {
  std::vector<const json*> out;
  if (!pool.is_array()) return out;
  for (const auto& p : pool)
    if (p.is_object() && (!pos || runtime::textOr(p, "pos") == *pos)) out.push_back(&p);
  return out;
}

// Three wrong options for a synonym or antonym question: the trap first, then
// pool words of the same part of speech, unrelated drill words and their
// synonyms of the same part of speech, then any pool word.
std::vector<std::string> textOptions(const json& word, const std::optional<std::string>& trap,
                                     Context& ctx) {
  std::vector<std::string> taken;
  std::vector<std::string> takenLower;
  const auto own = ownTexts(word);
  if (trap) {
    taken.push_back(*trap);
    takenLower.push_back(lowerText(*trap));
  }
  const std::string pos = runtime::textOr(word, "pos");

  std::vector<std::string> samePosPool;
  for (const json* p : poolWords(ctx.pool, &pos)) samePosPool.push_back(runtime::textOr(*p, "w"));
  std::vector<std::string> drillTexts;
  for (const json* other : ctx.others) {
    if (runtime::textOr(*other, "pos") != pos || related(*other, word)) continue;
    drillTexts.push_back(headword(*other));
    for (const auto& s : texts(*other, "synonyms")) drillTexts.push_back(s);
  }
  std::vector<std::string> anyPool;
  for (const json* p : poolWords(ctx.pool, nullptr)) anyPool.push_back(runtime::textOr(*p, "w"));

  // Each group is shuffled in turn, whether or not it is reached.
  const auto groups = std::vector<std::vector<std::string>>{shuffled(samePosPool, ctx.random),
                                                            shuffled(drillTexts, ctx.random),
                                                            shuffled(anyPool, ctx.random)};
  for (const auto& group : groups) {
    for (const auto& candidate : group) {
      if (taken.size() >= kWrongOptions) return taken;
      const std::string lower = lowerText(candidate);
      if (lower.empty() || std::find(own.begin(), own.end(), lower) != own.end() ||
          std::find(takenLower.begin(), takenLower.end(), lower) != takenLower.end())
        continue;
      taken.push_back(candidate);
      takenLower.push_back(lower);
    }
  }
  return taken;
}

// Three wrong options for a meaning or gap question: headwords of other words
// that are not related to the word nor to each other, then pool words.
std::vector<std::string> wordOptions(const json& word, Context& ctx) {
  std::vector<const json*> drill = ctx.others;
  std::vector<const json*> known;
  if (ctx.known.is_array())
    for (const auto& k : ctx.known)
      if (k.is_object()) known.push_back(&k);
  const std::string pos = runtime::textOr(word, "pos");
  std::vector<const json*> samePosPool = poolWords(ctx.pool, &pos);

  const auto drillOrder = shuffled(drill, ctx.random);
  const auto knownOrder = shuffled(known, ctx.random);
  const auto poolOrder = shuffled(samePosPool, ctx.random);

  std::vector<const json*> picked;
  for (const auto* list : {&drillOrder, &knownOrder}) {
    for (const json* candidate : *list) {
      if (picked.size() >= kWrongOptions) break;
      if (related(*candidate, word)) continue;
      if (std::any_of(picked.begin(), picked.end(),
                      [&](const json* t) { return related(*candidate, *t); }))
        continue;
      picked.push_back(candidate);
    }
  }
  std::vector<std::string> out;
  std::vector<std::string> outLower;
  for (const json* p : picked) {
    out.push_back(headword(*p));
    outLower.push_back(lowerText(out.back()));
  }
  const auto own = ownTexts(word);
  for (const json* p : poolOrder) {
    if (out.size() >= kWrongOptions) break;
    const std::string text = runtime::textOr(*p, "w");
    const std::string lower = lowerText(text);
    if (lower.empty() || std::find(own.begin(), own.end(), lower) != own.end() ||
        std::find(outLower.begin(), outLower.end(), lower) != outLower.end())
      continue;
    out.push_back(text);
    outLower.push_back(lower);
  }
  return out;
}

json baseQuestion(const char* kind, const json& word, const std::optional<std::string>& label) {
  return {{"kind", kind},
          {"wordId", runtime::textOr(word, "id")},
          {"label", label ? json(*label) : json(nullptr)},
          {"instruction", nullptr},
          {"sentence", nullptr},
          {"gap", nullptr},
          {"prompt", nullptr},
          {"word", headword(word)},
          {"options", json::array()},
          {"answer", 0},
          {"explain", ""},
          {"key", nullptr}};
}

// The right option shuffled in among the wrong ones.
void placeOptions(json& question, const std::string& right, std::vector<std::string> wrong,
                  SeededRandom& random) {
  std::vector<std::pair<std::string, bool>> all{{right, true}};
  for (auto& w : wrong) all.emplace_back(std::move(w), false);
  const auto order = shuffled(all, random);
  json options = json::array();
  for (std::size_t i = 0; i < order.size(); ++i) {
    options.push_back(order[i].first);
    if (order[i].second) question["answer"] = i;
  }
  question["options"] = std::move(options);
}

json firstExample(const json& word) {
  const auto examples = texts(word, "examples");
  return examples.empty() ? json(nullptr) : json(examples.front());
}

json meaningQuestion(const json& word, Context& ctx, const std::optional<std::string>& label) {
  json q = baseQuestion("meaning", word, label);
  q["instruction"] = "Which word has this meaning?";
  q["prompt"] = capitalizeFirst(runtime::textOr(word, "meaning"));
  placeOptions(q, headword(word), wordOptions(word, ctx), ctx.random);
  q["explain"] = quoted(headword(word)) + " (" + runtime::textOr(word, "pos") + ") means " +
                 meaningSentence(word);
  return q;
}

std::optional<json> gapQuestion(const json& word, Context& ctx,
                                const std::optional<std::string>& label) {
  auto gap = gapSentence(word);
  if (!gap) return std::nullopt;
  json q = baseQuestion("gap", word, label);
  q["instruction"] = "Choose the word that best completes the sentence.";
  q["gap"] = *gap;
  placeOptions(q, headword(word), wordOptions(word, ctx), ctx.random);
  q["explain"] = quoted(headword(word)) + " means " + meaningSentence(word);
  return q;
}

// Nearest (synonym) or opposite (antonym) in meaning; the other kind's first
// word is set among the options as the trap.
std::optional<json> pairQuestion(bool synonym, const json& word, Context& ctx,
                                 const std::optional<std::string>& label) {
  const auto answers = texts(word, synonym ? "synonyms" : "antonyms");
  if (answers.empty()) return std::nullopt;
  const auto traps = texts(word, synonym ? "antonyms" : "synonyms");
  const double draw = ctx.random.next();
  const auto pick = static_cast<std::size_t>(
      draw * static_cast<double>(std::min<std::size_t>(2, answers.size())));
  const std::string right = answers[pick];
  const std::optional<std::string> trap =
      traps.empty() ? std::nullopt : std::optional<std::string>(traps.front());

  json q = baseQuestion(synonym ? "synonym" : "antonym", word, label);
  q["instruction"] = synonym ? "Choose the option nearest in meaning to the word in bold."
                             : "Choose the option opposite in meaning to the word in bold.";
  q["sentence"] = firstExample(word);
  if (trap) q["trap"] = *trap;
  placeOptions(q, right, textOptions(word, trap, ctx), ctx.random);
  const std::string opening = quoted(headword(word)) + " means " + meaningSentence(word);
  q["explain"] = synonym ? opening + " So " + quoted(right) + " is the nearest in meaning."
                         : opening + " The opposite is " + quoted(right) + ".";
  return q;
}

// A synonym question, or a meaning question for a word without synonyms.
json synonymOrMeaning(const json& word, Context& ctx, const std::optional<std::string>& label) {
  if (auto q = pairQuestion(true, word, ctx, label)) return *q;
  return meaningQuestion(word, ctx, label);
}

std::vector<const json*> allBut(const std::vector<const json*>& words, std::size_t skip) {
  std::vector<const json*> out;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (i != skip) out.push_back(words[i]);
  return out;
}

std::vector<const json*> records(const json& list) {
  std::vector<const json*> out;
  if (!list.is_array()) return out;
  for (const auto& w : list)
    if (w.is_object()) out.push_back(&w);
  return out;
}

json numbered(std::vector<json> questions) {
  json out = json::array();
  for (std::size_t i = 0; i < questions.size(); ++i) {
    json& q = questions[i];
    q["key"] = q["kind"].get<std::string>() + ":" + q["wordId"].get<std::string>() + ":" +
               std::to_string(i);
    out.push_back(std::move(q));
  }
  return out;
}

}  // namespace

SeededRandom::SeededRandom(std::string_view seed) {
  const std::u16string units = utf16Units(seed);
  std::uint32_t h = 1779033703u ^ static_cast<std::uint32_t>(units.size());
  for (const char16_t c : units) {
    h = (h ^ static_cast<std::uint32_t>(c)) * 3432918353u;
    h = (h << 13) | (h >> 19);
  }
  h_ = h;
}

double SeededRandom::next() {
  std::uint32_t h = h_;
  h = (h ^ (h >> 16)) * 2246822507u;
  h = (h ^ (h >> 13)) * 3266489909u;
  h ^= h >> 16;
  h_ = h;
  return static_cast<double>(h) / 4294967296.0;
}

bool related(const json& a, const json& b) {
  const std::string idA = runtime::textOr(a, "id");
  if (!idA.empty() && idA == runtime::textOr(b, "id")) return true;
  const std::string wordA = lowerText(headword(a));
  const std::string wordB = lowerText(headword(b));
  auto among = [](const std::string& lower, const json& other) {
    return lower == lowerText(headword(other)) || containsLower(texts(other, "synonyms"), lower) ||
           containsLower(texts(other, "antonyms"), lower);
  };
  if (among(wordA, b) || among(wordB, a)) return true;
  const auto synonymsB = texts(b, "synonyms");
  for (const auto& s : texts(a, "synonyms"))
    if (containsLower(synonymsB, lowerText(s))) return true;
  return false;
}

json buildDrill(const json& words, const json& reviewWords, const json& known, const json& pool,
                std::string_view seed) {
  SeededRandom random(seed);
  const auto day = records(words);
  const auto review = records(reviewWords);
  static const std::optional<std::string> kNoLabel;
  static const std::optional<std::string> kReview = std::string("Review");

  std::vector<json> first;
  std::vector<json> second;
  for (std::size_t i = 0; i < day.size(); ++i) {
    const json& w = *day[i];
    Context ctx{allBut(day, i), known, pool, random};
    first.push_back(texts(w, "synonyms").size() >= 2 ? *pairQuestion(true, w, ctx, kNoLabel)
                                                     : meaningQuestion(w, ctx, kNoLabel));
    // The second question's kind rotates with the word's place, so the five
    // words do not all ask the same thing twice.
    static const char* kOrders[3][3] = {{"gap", "antonym", "meaning"},
                                        {"antonym", "meaning", "gap"},
                                        {"meaning", "gap", "antonym"}};
    std::optional<json> q;
    for (const char* kind : kOrders[i % 3]) {
      const std::string k = kind;
      if (k == "gap")
        q = gapQuestion(w, ctx, kNoLabel);
      else if (k == "antonym")
        q = pairQuestion(false, w, ctx, kNoLabel);
      else
        q = meaningQuestion(w, ctx, kNoLabel);
      if (q) break;
    }
    second.push_back(std::move(*q));
  }

  std::vector<const json*> everyone = day;
  everyone.insert(everyone.end(), review.begin(), review.end());
  std::vector<json> reviewQuestions;
  for (std::size_t j = 0; j < review.size(); ++j) {
    const json& w = *review[j];
    Context ctx{allBut(everyone, day.size() + j), known, pool, random};
    std::optional<json> q;
    if (j % 2 == 1) q = pairQuestion(false, w, ctx, kReview);
    reviewQuestions.push_back(q ? std::move(*q) : synonymOrMeaning(w, ctx, kReview));
  }

  std::vector<json> out;
  std::size_t r = 0;
  for (std::size_t i = 0; i < day.size(); ++i) {
    out.push_back(first[i]);
    if (i >= 1) out.push_back(second[i - 1]);
    if (i % 2 == 1 && r < reviewQuestions.size()) out.push_back(reviewQuestions[r++]);
  }
  if (!day.empty()) out.push_back(second.back());
  while (r < reviewQuestions.size()) out.push_back(reviewQuestions[r++]);
  return numbered(std::move(out));
}

json buildReview(const json& words, const json& known, const json& pool, std::string_view seed) {
  SeededRandom random(seed);
  const auto order = shuffled(records(words), random);
  static const std::optional<std::string> kNoLabel;
  std::vector<json> out;
  for (std::size_t c = 0; c < order.size(); ++c) {
    const json& w = *order[c];
    Context ctx{allBut(order, c), known, pool, random};
    std::optional<json> q;
    if (c % 3 == 2)
      q = meaningQuestion(w, ctx, kNoLabel);
    else if (c % 3 == 1)
      q = pairQuestion(false, w, ctx, kNoLabel);
    out.push_back(q ? std::move(*q) : synonymOrMeaning(w, ctx, kNoLabel));
  }
  return numbered(std::move(out));
}

}  // namespace kestrel::words
