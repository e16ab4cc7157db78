// The box rule, the mastery levels, the drill XP and the sentence highlighting.
#include "core/words/word_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::words {
namespace {

TEST(ScheduleNext, MovesBoxesByTheAnswer) {
  struct Case {
    json previous;
    bool right;
    int box;
    std::string due;
    int correct;
    int wrong;
    std::string learned;
  };
  const json box6 = {{"box", 6}, {"correct", 7}, {"wrong", 1}, {"learned_on", "2026-01-02"}};
  const json box3 = {{"box", 3}, {"correct", 2}, {"wrong", 0}, {"learned_on", "2026-11-01"}};
  const std::vector<Case> cases = {
      {nullptr, true, 2, "2026-12-17", 1, 0, "2026-12-15"},   // new and right: box 2, 2 days
      {nullptr, false, 1, "2026-12-16", 0, 1, "2026-12-15"},  // new and wrong: box 1, tomorrow
      {box6, true, 6, "2027-01-16", 8, 1, "2026-01-02"},      // box 6 stays, 32 days
      {box6, false, 1, "2026-12-16", 7, 2, "2026-01-02"},     // back to box 1
      {box3, true, 4, "2026-12-23", 3, 0, "2026-11-01"},      // up one box, 8 days
  };
  for (const auto& c : cases) {
    const json next = scheduleNext(c.previous, c.right, "2026-12-15");
    EXPECT_EQ(next["box"], c.box) << c.previous.dump() << c.right;
    EXPECT_EQ(next["due_on"], c.due) << c.previous.dump() << c.right;
    EXPECT_EQ(next["correct"], c.correct);
    EXPECT_EQ(next["wrong"], c.wrong);
    EXPECT_EQ(next["learned_on"], c.learned);
  }
}

TEST(MasteryLevel, NamesEachBox) {
  const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases = {
      {std::nullopt, "new"}, {0, "new"},    {1, "new"},    {2, "growing"},
      {3, "growing"},        {4, "strong"}, {5, "strong"}, {6, "mastered"}};
  for (const auto& [box, key] : cases) EXPECT_EQ(masteryLevel(box)["key"], key);
  EXPECT_EQ(masteryLevel(2),
            json({{"key", "growing"}, {"label", "Getting there"}, {"tone", "blue"}}));
}

TEST(DrillXp, TwentyPlusThreePerRightAnswer) {
  EXPECT_EQ(drillXp(8), 44);
  EXPECT_EQ(drillXp(0), 20);
}

std::string hits(const json& parts) {
  std::string out;
  for (const auto& p : parts)
    out += p["hit"].get<bool>() ? "[" + p["text"].get<std::string>() + "]"
                                : p["text"].get<std::string>();
  return out;
}

TEST(HighlightParts, MarksTheWordsForms) {
  struct Case {
    const char* word;
    const char* sentence;
    const char* marked;
  };
  const std::vector<Case> cases = {
      // The stem drops one ending: generous -> gener.
      {"generous", "Her generosity surprised us.", "Her [generosity] surprised us."},
      // Dropping "ate" would leave three letters: the whole word is the stem.
      {"create", "They created a plan.", "They [created] a plan."},
      {"create", "The creation of art.", "The creation of art."},
      {"happy", "Happiness is free.", "[Happiness] is free."},
      // A stem inside another word is no match.
      {"hinder", "Unhindered, he ran.", "Unhindered, he ran."},
      // Letters of any script continue the form; case folds beyond ASCII.
      {"café", "Das CAFÉS der Stadt.", "Das [CAFÉS] der Stadt."},
      {"мир", "Весь мире и мир.", "Весь [мире] и мир."},
      {"abundant", "No match here.", "No match here."},
      {"well", "A well-known fact.", "A [well-known] fact."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hits(highlightParts(c.sentence, c.word)), c.marked) << c.word;
  // Empty parts are left out.
  EXPECT_EQ(highlightParts("Generosity", "generous"),
            json::array({{{"text", "Generosity"}, {"hit", true}}}));
  EXPECT_EQ(highlightParts("plain", "word"), json::array({{{"text", "plain"}, {"hit", false}}}));
}

}  // namespace
}  // namespace kestrel::words
