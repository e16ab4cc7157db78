/*
 * Checks the score model on small synthetic histories in which each subject gets the same answers,
 * so expected figures can be worked out by hand. The cases cover readiness, the width and bounds
 * of the ranges, weighting by age and difficulty, and repeatability. Score checks use tolerances
 * or bounds because the figures come from random draws, though the fixed default seed makes each
 * run repeatable.
 */
#include "core/forecast/score_forecast.h"

#include <gtest/gtest.h>

namespace kestrel::forecast {
namespace {

// Tests pick subjects by position, such as 1 for mathematics and 2 for physics, so the order
// matters.
const std::vector<SubjectPlan> kFour = {{"english", 60, {0.3, 0.5, 0.2}},
                                        {"mathematics", 40, {0.3, 0.5, 0.2}},
                                        {"physics", 40, {0.3, 0.5, 0.2}},
                                        {"chemistry", 40, {0.3, 0.5, 0.2}}};

// `right` of `count` answers in every subject, all `age` days old.
std::vector<Answer> answersOf(int count, int right, double age = 1,
                              std::optional<Difficulty> difficulty = std::nullopt) {
  // The first `right` answers of each subject are the correct ones; the model ignores order within
  // a subject.
  std::vector<Answer> answers;
  for (const auto& plan : kFour)
    for (int i = 0; i < count; ++i) answers.push_back({plan.subject, i < right, age, difficulty});
  return answers;
}

int width(const Range& range) {
  return range.high - range.low;
}

TEST(ScoreForecast, NoAnswersIsNotReadyAndSaysWhatEachSubjectNeeds) {
  const auto forecast = forecastScore({}, kFour);
  EXPECT_FALSE(forecast.ready);
  ASSERT_EQ(forecast.subjects.size(), 4u);
  for (const auto& subject : forecast.subjects) {
    EXPECT_EQ(subject.answers, 0);
    EXPECT_EQ(subject.answersNeeded, ModelSettings{}.minAnswers);
  }
  const auto json = forecastJson(forecast);
  EXPECT_FALSE(json["ready"].get<bool>());
  EXPECT_TRUE(json["total"].is_null());
  EXPECT_TRUE(json["subjects"][0]["score"].is_null());
}

TEST(ScoreForecast, OneSubjectShortKeepsTheWholeForecastBack) {
  auto answers = answersOf(40, 20);
  std::erase_if(answers, [n = 0](const Answer& a) mutable {
    return a.subject == "physics" && n++ < 17;  // 23 physics answers left
  });
  // Forty answers in each of the other subjects do not make up for the short one.
  const auto forecast = forecastScore(answers, kFour);
  EXPECT_FALSE(forecast.ready);
  EXPECT_EQ(forecast.subjects[2].answersNeeded, 7);
  EXPECT_EQ(forecast.subjects[0].answersNeeded, 0);
}

TEST(ScoreForecast, FewAnswersGiveAWiderRangeThanMany) {
  // Thirty answers are just enough to be ready. The 300 equal ones are capped at 150 effective
  // answers, which still narrows the range clearly.
  const auto few = forecastScore(answersOf(30, 18), kFour);
  const auto many = forecastScore(answersOf(300, 180), kFour);
  ASSERT_TRUE(few.ready);
  ASSERT_TRUE(many.ready);
  EXPECT_GT(width(few.total), width(many.total) + 10);
  for (std::size_t s = 0; s < 4; ++s)
    EXPECT_GT(width(few.subjects[s].score), width(many.subjects[s].score));
  // 60 % right: the middle of the range sits near 240 either way.
  EXPECT_NEAR(many.total.point, 240, 12);
  EXPECT_LE(many.total.low, many.total.point);
  EXPECT_GE(many.total.high, many.total.point);
}

TEST(ScoreForecast, AllRightAndAllWrongStayWithinTheScale) {
  struct Case {
    int right;
    int lowestPoint, highestPoint;
  };
  // The prior keeps the share off the extremes: 200 right answers count as 150, giving 152 / 154,
  // or about 0.99, and all wrong gives about 0.01.
  for (const Case& c : {Case{200, 90, 100}, Case{0, 0, 10}}) {
    const auto forecast = forecastScore(answersOf(200, c.right), kFour);
    for (const auto& subject : forecast.subjects) {
      EXPECT_GE(subject.score.low, 0);
      EXPECT_LE(subject.score.high, 100);
      EXPECT_GE(subject.score.point, c.lowestPoint) << c.right;
      EXPECT_LE(subject.score.point, c.highestPoint) << c.right;
    }
    EXPECT_GE(forecast.total.low, 0);
    EXPECT_LE(forecast.total.high, 400);
  }
}

TEST(ScoreForecast, OldAnswersWeighLessThanRecentOnes) {
  // Long ago all wrong, lately all right: the forecast follows the recent ones.
  auto answers = answersOf(100, 0, 90);
  // At a half-life of 10 days, 90 days halve a weight nine times, so the 100 old answers together
  // weigh about 0.2 against about 37 for the 40 recent ones.
  const auto recent = answersOf(40, 40, 1);
  answers.insert(answers.end(), recent.begin(), recent.end());
  const auto forecast = forecastScore(answers, kFour);
  ASSERT_TRUE(forecast.ready);
  EXPECT_GT(forecast.total.point, 300);
  // The same answers all given yesterday: the old wrong ones count in full.
  for (auto& answer : answers) answer.ageDays = 1;
  // Now 40 of 140 equally weighted answers are right: (2 + 40) / 144 is about 0.29, or roughly 117
  // points of 400.
  EXPECT_LT(forecastScore(answers, kFour).total.point, 150);
}

TEST(ScoreForecast, PractisingEasyQuestionsIsNotCreditedAsAnEasyMock) {
  // Right on every easy question, wrong on every hard one, mostly easy ones practised.
  std::vector<Answer> answers;
  // With the mix, easy answers weigh 1/3 and hard ones 2, so right to wrong is 30 to 20. The
  // effective size is 50, and the share (2 + 30) / 54, about 0.59.
  for (const auto& plan : kFour) {
    for (int i = 0; i < 90; ++i) answers.push_back({plan.subject, true, 1, Difficulty::kEasy});
    for (int i = 0; i < 10; ++i) answers.push_back({plan.subject, false, 1, Difficulty::kHard});
  }
  const auto weighted = forecastScore(answers, kFour);
  std::vector<SubjectPlan> noMix = kFour;
  // An all-zero mix switches the difficulty weights off, so the share becomes (2 + 90) / 104,
  // about 0.88.
  for (auto& plan : noMix) plan.mix = {};
  const auto unweighted = forecastScore(answers, noMix);
  EXPECT_NEAR(unweighted.subjects[1].share, 0.9, 0.03);
  EXPECT_LT(weighted.subjects[1].share, unweighted.subjects[1].share - 0.2);
}

TEST(ScoreForecast, TheSameAnswersGiveTheSameFigures) {
  const auto answers = answersOf(50, 31);
  // Comparing the JSON covers the ranges as well, since 50 answers per subject make the forecast
  // ready.
  EXPECT_EQ(forecastJson(forecastScore(answers, kFour)),
            forecastJson(forecastScore(answers, kFour)));
}

TEST(ScoreForecast, DifficultyTextIsReadStrictly) {
  EXPECT_EQ(difficultyFrom("hard"), Difficulty::kHard);
  EXPECT_EQ(difficultyFrom("easy"), Difficulty::kEasy);
  // Matching is case-sensitive, and unmatched text yields no difficulty rather than a default one.
  EXPECT_EQ(difficultyFrom("Hard"), std::nullopt);
  EXPECT_EQ(difficultyFrom(""), std::nullopt);
  EXPECT_EQ(mockQuestionsFor("english"), 60);
  EXPECT_EQ(mockQuestionsFor("physics"), 40);
}

}  // namespace
}  // namespace kestrel::forecast
