// The quiz builder against values worked out independently from the rules
// (a short script following the same written steps): the seeded draws, and
// whole quizzes for a fixed seed, so any change of draw order shows here.
#include "core/words/word_quiz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::words {
namespace {

// Five day words, five review words, known words and a pool: enough variety to
// reach every question kind, the trap, the fallbacks and every option source.
const json kFixture = json::parse(
    R"json({"day": [{"id": "d1", "word": "abundant", "pos": "adjective", "meaning": "present in great quantity", "synonyms": ["ample", "copious", "plentiful"], "antonyms": ["scarce"], "examples": ["An abundant harvest fed the town."]}, {"id": "d2", "word": "hinder", "pos": "verb", "meaning": "be an obstacle to", "synonyms": ["impede", "obstruct"], "antonyms": ["help"], "examples": ["Rain may hinder the journey."]}, {"id": "d3", "word": "diligent", "pos": "adjective", "meaning": "careful and hard-working", "synonyms": ["industrious"], "examples": ["a diligent worker"]}, {"id": "d4", "word": "commend", "pos": "verb", "meaning": "express approval of", "examples": ["They praised the team."]}, {"id": "d5", "word": "hostile", "pos": "adjective", "meaning": "unfriendly and aggressive", "synonyms": ["unfriendly", "antagonistic"], "antonyms": ["friendly"], "examples": ["a hostile crowd"]}], "review": [{"id": "r1", "word": "candid", "pos": "adjective", "meaning": "frank and open", "synonyms": ["frank", "open"], "antonyms": ["guarded"], "examples": ["a candid reply"]}, {"id": "r2", "word": "frugal", "pos": "adjective", "meaning": "sparing with money", "synonyms": ["thrifty"], "antonyms": ["wasteful"], "examples": ["a frugal meal"]}, {"id": "r3", "word": "lament", "pos": "verb", "meaning": "express grief for", "synonyms": ["mourn", "grieve"], "examples": ["They lament the loss."]}, {"id": "r4", "word": "vivid", "pos": "adjective", "meaning": "bright and intense", "antonyms": ["dull"], "examples": ["vivid colours"]}, {"id": "r5", "word": "eloquent", "pos": "adjective", "meaning": "fluent and persuasive", "synonyms": ["articulate"], "antonyms": ["inarticulate"], "examples": ["an eloquent speech"]}], "known": [{"id": "k1", "word": "benevolent", "pos": "adjective", "meaning": "kind", "synonyms": ["kind"]}, {"id": "k2", "word": "obscure", "pos": "adjective", "meaning": "not clear", "antonyms": ["clear"]}, {"id": "k3", "word": "ample", "pos": "adjective", "meaning": "enough", "synonyms": ["plentiful"]}, {"id": "k4", "word": "reluctant", "pos": "adjective", "meaning": "unwilling"}], "pool": [{"w": "brisk", "pos": "adjective"}, {"w": "tedious", "pos": "adjective"}, {"w": "ponder", "pos": "verb"}, {"w": "scatter", "pos": "verb"}, {"w": "meagre", "pos": "adjective"}, {"w": "swiftly", "pos": "adverb"}, {"w": "hasten", "pos": "verb"}]})json");

struct Expected {
  std::string kind;
  std::string wordId;
  std::vector<std::string> options;
  int answer;
  std::string trap;  // empty: none
};

void expectQuiz(const json& quiz, const std::vector<Expected>& expected) {
  ASSERT_EQ(quiz.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("question " + std::to_string(i));
    const json& q = quiz[i];
    EXPECT_EQ(q["kind"], expected[i].kind);
    EXPECT_EQ(q["wordId"], expected[i].wordId);
    EXPECT_EQ(q["options"], json(expected[i].options));
    EXPECT_EQ(q["answer"], expected[i].answer);
    if (expected[i].trap.empty()) {
      EXPECT_FALSE(q.contains("trap"));
    } else {
      EXPECT_EQ(q["trap"], expected[i].trap);
    }
    EXPECT_EQ(q["key"], expected[i].kind + ":" + expected[i].wordId + ":" + std::to_string(i));
  }
}

TEST(SeededRandom, DrawsMatchTheReferenceValues) {
  struct Case {
    const char* seed;
    std::vector<double> draws;
  };
  const std::vector<Case> cases = {
      {"drill:2026-12-15",
       {0.3609107204247266, 0.3495483663864434, 0.6273575057275593, 0.7125886983703822}},
      {"review:1797321600000",
       {0.9400010737590492, 0.9628837185446173, 0.1914443918503821, 0.4740065224468708}},
      {"", {0.038885081419721246, 0.6078312715981156, 0.34817178826779127, 0.3146888385526836}},
  };
  for (const auto& c : cases) {
    SeededRandom random(c.seed);
    for (double expected : c.draws) EXPECT_DOUBLE_EQ(random.next(), expected) << c.seed;
  }
}

TEST(SeededRandom, ShuffleLeavesTheInputAndRepeatsForTheSameSeed) {
  const std::vector<int> input{1, 2, 3, 4, 5, 6};
  SeededRandom a("x"), b("x"), c("y");
  const auto first = shuffled(input, a);
  EXPECT_EQ(first, shuffled(input, b));
  EXPECT_NE(first, shuffled(input, c));
  EXPECT_EQ(input, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Related, SameWordHeadwordAmongTheOtherOrSharedSynonym) {
  const json a = {{"id", "a"}, {"word", "Ample"}, {"synonyms", {"plentiful"}}};
  struct Case {
    json other;
    bool related;
  };
  const std::vector<Case> cases = {
      {{{"id", "a"}, {"word", "other"}}, true},
      {{{"id", "b"}, {"word", "abundant"}, {"synonyms", {"AMPLE"}}}, true},
      {{{"id", "b"}, {"word", "scarce"}, {"antonyms", {"ample"}}}, true},
      {{{"id", "b"}, {"word", "plentiful"}}, true},
      {{{"id", "b"}, {"word", "copious"}, {"synonyms", {"Plentiful"}}}, true},
      {{{"id", "b"}, {"word", "meagre"}, {"antonyms", {"plentiful"}}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(related(a, c.other), c.related) << c.other.dump();
    EXPECT_EQ(related(c.other, a), c.related) << c.other.dump();
  }
}

TEST(BuildDrill, FiveDayAndFiveReviewWordsInterleaveWithStableOptions) {
  const json quiz = buildDrill(kFixture["day"], kFixture["review"], kFixture["known"],
                               kFixture["pool"], "drill:2026-12-15");
  // F1 F2 S1 R1 F3 S2 F4 S3 R2 F5 S4 S5 R3 R4 R5.
  expectQuiz(
      quiz,
      {
          {"synonym", "d1", {"ample", "brisk", "meagre", "scarce"}, 0, "scarce"},
          {"synonym", "d2", {"scatter", "help", "impede", "ponder"}, 2, "help"},
          {"gap", "d1", {"hostile", "commend", "abundant", "hinder"}, 2, ""},
          {"synonym", "r1", {"frank", "guarded", "tedious", "brisk"}, 0, "guarded"},
          {"meaning", "d3", {"diligent", "hostile", "hinder", "commend"}, 0, ""},
          {"antonym", "d2", {"help", "ponder", "impede", "hasten"}, 0, "impede"},
          {"meaning", "d4", {"hinder", "abundant", "hostile", "commend"}, 3, ""},
          {"meaning", "d3", {"abundant", "hostile", "diligent", "commend"}, 2, ""},
          {"antonym", "r2", {"meagre", "wasteful", "tedious", "thrifty"}, 1, "thrifty"},
          {"synonym", "d5", {"unfriendly", "brisk", "friendly", "meagre"}, 0, "friendly"},
          {"meaning", "d4", {"commend", "hostile", "diligent", "hinder"}, 0, ""},
          {"antonym", "d5", {"brisk", "friendly", "unfriendly", "tedious"}, 1, "unfriendly"},
          {"synonym", "r3", {"mourn", "hasten", "ponder", "scatter"}, 0, ""},
          {"antonym", "r4", {"meagre", "dull", "tedious", "brisk"}, 1, ""},
          {"synonym", "r5", {"articulate", "meagre", "tedious", "inarticulate"}, 0, "inarticulate"},
      });
  for (std::size_t i = 0; i < quiz.size(); ++i)
    EXPECT_EQ(quiz[i]["label"],
              quiz[i]["wordId"].get<std::string>()[0] == 'r' ? json("Review") : json());
  // The same seed gives the same quiz; another seed another order.
  EXPECT_EQ(quiz, buildDrill(kFixture["day"], kFixture["review"], kFixture["known"],
                             kFixture["pool"], "drill:2026-12-15"));
  EXPECT_NE(quiz, buildDrill(kFixture["day"], kFixture["review"], kFixture["known"],
                             kFixture["pool"], "drill:2026-12-14"));
}

TEST(BuildDrill, QuestionTextsFollowTheKind) {
  const json quiz = buildDrill(kFixture["day"], kFixture["review"], kFixture["known"],
                               kFixture["pool"], "drill:2026-12-15");
  const json& synonym = quiz[0];
  EXPECT_EQ(synonym["instruction"], "Choose the option nearest in meaning to the word in bold.");
  EXPECT_EQ(synonym["sentence"], "An abundant harvest fed the town.");
  EXPECT_EQ(synonym["explain"],
            "\u201Cabundant\u201D means present in great quantity. So \u201Campl"
            "e\u201D is the nearest in meaning.");
  const json& gap = quiz[2];
  EXPECT_EQ(gap["instruction"], "Choose the word that best completes the sentence.");
  EXPECT_EQ(gap["gap"], "An _____ harvest fed the town.");
  EXPECT_EQ(gap["explain"], "\u201Cabundant\u201D means present in great quantity.");
  const json& antonym = quiz[5];
  EXPECT_EQ(antonym["instruction"], "Choose the option opposite in meaning to the word in bold.");
  EXPECT_EQ(antonym["explain"],
            "\u201Chinder\u201D means be an obstacle to. The opposite is \u201Chelp\u201D.");
  const json& meaning = quiz[4];
  EXPECT_EQ(meaning["instruction"], "Which word has this meaning?");
  EXPECT_EQ(meaning["prompt"], "Careful and hard-working");
  EXPECT_EQ(meaning["explain"], "\u201Cdiligent\u201D (adjective) means careful and hard-working.");
}

TEST(BuildDrill, SecondQuestionFallsBackWhenAKindCannotBeMade) {
  // Position 0 asks for a gap first: an example without the word itself cannot
  // give one, so an antonym question follows, or a meaning question without antonyms.
  json withAntonym = {
      {"id", "a"},           {"word", "commend"},         {"pos", "verb"},
      {"meaning", "praise"}, {"antonyms", {"criticise"}}, {"examples", {"They recommended it."}}};
  json withoutAntonym = withAntonym;
  withoutAntonym.erase("antonyms");
  const json none = json::array();
  EXPECT_EQ(buildDrill(json::array({withAntonym}), none, none, none, "s")[1]["kind"], "antonym");
  EXPECT_EQ(buildDrill(json::array({withoutAntonym}), none, none, none, "s")[1]["kind"], "meaning");
  json withGap = withoutAntonym;
  withGap["examples"] = {"No example here.", "We COMMEND them."};
  const json q = buildDrill(json::array({withGap}), none, none, none, "s")[1];
  EXPECT_EQ(q["kind"], "gap");
  EXPECT_EQ(q["gap"], "We _____ them.");
}

TEST(BuildReview, ShufflesTheWordsAndRotatesKinds) {
  const json quiz =
      buildReview(kFixture["review"], kFixture["known"], kFixture["pool"], "review:1797321600000");
  // Place 1 would ask an opposite, but r3 has none: a synonym question. Place 3
  // would ask a synonym, but r4 has none: a meaning question.
  expectQuiz(
      quiz,
      {
          {"synonym", "r2", {"wasteful", "thrifty", "brisk", "tedious"}, 1, "wasteful"},
          {"synonym", "r3", {"scatter", "ponder", "hasten", "grieve"}, 3, ""},
          {"meaning", "r1", {"frugal", "vivid", "candid", "eloquent"}, 2, ""},
          {"meaning", "r4", {"vivid", "candid", "lament", "frugal"}, 0, ""},
          {"antonym", "r5", {"inarticulate", "brisk", "meagre", "articulate"}, 0, "articulate"},
      });
  for (const auto& q : quiz) EXPECT_TRUE(q["label"].is_null());
}

}  // namespace
}  // namespace kestrel::words
