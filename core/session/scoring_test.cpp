/*
 * Checks the scoring functions and the payload built for delivery, using sessions made in memory
 * with no database. Most tests run a table of cases, each with its expected numbers beside it. The
 * payload tests share sessionOf, which builds a session of any size, and check what is cut, what
 * is kept in order and what is left out.
 */
#include "core/session/scoring.h"

#include <gtest/gtest.h>

#include "core/session/session_payload.h"

namespace kestrel::session {
namespace {

using namespace std::chrono_literals;

// `count` questions of `subject` whose right answer is option 1, the first
// `right` of them answered right, the next `wrong` answered wrong.
void addSubject(json& questions, json& answers, const std::string& subject, int count, int right,
                int wrong = 0) {
  // Questions past right + wrong get no entry in `answers`, which is how they become unanswered.
  // Ids carry the subject, so several calls can fill the same two containers without clashes.
  for (int i = 0; i < count; ++i) {
    const std::string id = subject + "-" + std::to_string(i);
    questions.push_back({{"id", id}, {"subject", subject}, {"correctIndex", 1}});
    if (i < right)
      answers[id] = 1;
    else if (i < right + wrong)
      answers[id] = 3;
  }
}

TEST(Scoring, ScoresPerSubjectAndOnTheFourHundredScale) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, int, int, int>> subjects;  // subject, count, right, wrong
    std::int64_t score400, correct, wrong, unanswered;
  };
  // In the mock, physics has 30 right of 40 and the other ten unanswered, which still gives 75:
  // leaving a question blank costs as much as a wrong answer. The last case shows that a fifth
  // subject is added to the sum: 100 + 100 + 50 + 0 + 100 = 350.
  const Case cases[] = {
      // 75 + 75 + 50 + 98 (97.5 rounds up).
      {"mock",
       {{"english", 60, 45, 15},
        {"physics", 40, 30, 0},
        {"chemistry", 40, 20, 5},
        {"biology", 40, 39, 1}},
       298,
       134,
       21,
       25},
      {"practice", {{"physics", 20, 13, 7}}, 65, 13, 7, 0},
      {"nothing answered", {{"physics", 20, 0, 0}}, 0, 0, 0, 20},
      {"five subjects all count",
       {{"english", 2, 2, 0},
        {"physics", 2, 2, 0},
        {"chemistry", 2, 1, 1},
        {"biology", 2, 0, 0},
        {"economics", 2, 2, 0}},
       350,
       7,
       1,
       2},
  };
  for (const auto& c : cases) {
    json questions = json::array();
    json answers = json::object();
    for (const auto& [subject, count, right, wrong] : c.subjects)
      addSubject(questions, answers, subject, count, right, wrong);
    const ScoreRecord score = scoreSession(questions, answers);
    EXPECT_EQ(score.score400, c.score400) << c.name;
    EXPECT_EQ(score.correct, c.correct) << c.name;
    EXPECT_EQ(score.wrong, c.wrong) << c.name;
    EXPECT_EQ(score.unanswered, c.unanswered) << c.name;
    EXPECT_EQ(score.total, static_cast<std::int64_t>(questions.size())) << c.name;
  }
}

// Physics returns after English, yet keeps its first place and gathers both its questions into one
// entry.
TEST(Scoring, SubjectsKeepTheOrderTheyFirstAppearIn) {
  json questions = json::array({
      {{"id", "p1"}, {"subject", "physics"}, {"correctIndex", 0}},
      {{"id", "e1"}, {"subject", "english"}, {"correctIndex", 0}},
      {{"id", "p2"}, {"subject", "physics"}, {"correctIndex", 0}},
      {{"id", "c1"}, {"subject", "chemistry"}, {"correctIndex", 2}},
  });
  // A null answer is unanswered; an answer to a question outside the list is not scored.
  json answers = {{"p1", 0}, {"p2", nullptr}, {"c1", 1}, {"gone", 0}};
  const ScoreRecord score = scoreSession(questions, answers);

  ASSERT_EQ(score.bySubject.size(), 3u);
  EXPECT_EQ(score.bySubject[0].subject, "physics");
  EXPECT_EQ(score.bySubject[1].subject, "english");
  EXPECT_EQ(score.bySubject[2].subject, "chemistry");
  // p1 is right and p2 has a null answer, so physics is one of two.
  EXPECT_EQ(score.bySubject[0].score, 50);
  EXPECT_EQ(score.correct, 1);
  EXPECT_EQ(score.wrong, 1);
  // p2 is null and e1 has no entry at all; both count as unanswered.
  EXPECT_EQ(score.unanswered, 2);

  // Neither sorted nor reversed: alphabetical order would put chemistry first, so this text shows
  // that the first-occurrence order survives.
  EXPECT_EQ(bySubjectText(score), R"({"physics":{"correct":1,"total":2,"score":50},)"
                                  R"("english":{"correct":0,"total":1,"score":0},)"
                                  R"("chemistry":{"correct":0,"total":1,"score":0}})");
  EXPECT_EQ(scoreJson(score)["subjectOrder"], json({"physics", "english", "chemistry"}));
}

TEST(Scoring, SessionXp) {
  struct Case {
    std::int64_t correct, total, xp;
  };
  // The bonus needs both conditions: 9 of 9 is perfect but too short, and 19 of 20 is long enough
  // but not perfect. The largest case is 50 + 360 + 30 = 440.
  for (const auto& c : {Case{0, 20, 50}, Case{13, 20, 76}, Case{10, 10, 100}, Case{9, 9, 68},
                        Case{19, 20, 88}, Case{180, 180, 440}}) {
    EXPECT_EQ(sessionXp(c.correct, c.total), c.xp) << c.correct << "/" << c.total;
  }
}

TEST(Scoring, TimeUsedIsRoundedAndCappedAtTheLimit) {
  const auto start = std::chrono::system_clock::time_point{} + 1'765'000'000s;
  struct Case {
    const char* name;
    std::chrono::milliseconds after;
    std::optional<std::int64_t> limit;
    std::int64_t used;
  };
  // The cap applies only to a limit above zero. Inside the limit, 5700.499 seconds round down to
  // 5700, while 1.5 seconds round up to 2; a submit before the start counts as 0.
  const Case cases[] = {
      {"mock submitted three hours later", 3h, 7200, 7200},
      {"untimed three hours", 3h, std::nullopt, 10800},
      {"zero limit is untimed", 3h, 0, 10800},
      {"inside the limit", 95min + 499ms, 7200, 5700},
      {"half a second rounds up", 1500ms, std::nullopt, 2},
      {"clock set back", -5s, 600, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(timeUsed(start, start + c.after, c.limit), c.used) << c.name;
}

// Only even questions are answered, with option 0 or 2, so odd ones show how a gap is sent. The
// flags are out of order on purpose, to reveal any sorting.
Session sessionOf(int questions, int subjects) {
  Session s;
  s.id = "s-1";
  s.type = "mock";
  s.startedAt = "2026-12-15T08:00:00.000Z";
  s.timeLimit = 7200;
  for (int i = 0; i < subjects; ++i) s.subjects.push_back("subject-" + std::to_string(i));
  for (int i = 0; i < questions; ++i) {
    const std::string id = "q" + std::to_string(i);
    s.questions.push_back({{"id", id}, {"subject", "physics"}, {"correctIndex", 0}});
    if (i % 2 == 0) s.answers[id] = i % 4;
  }
  s.flagged = {"q3", "q1"};
  return s;
}

TEST(SessionPayload, BoundedToFourSubjectsAndTwoHundredAnswers) {
  struct Case {
    int questions, subjects;
    std::size_t answers, payloadSubjects;
  };
  // The first case fits within both bounds and passes whole. The second is cut from 250 answers to
  // 200 and from five subjects to four, and the last shows that small sessions are not padded.
  for (const auto& c : {Case{180, 4, 180, 4}, Case{250, 5, 200, 4}, Case{3, 1, 3, 1}}) {
    const Session s = sessionOf(c.questions, c.subjects);
    const json p = sessionPayload(s, "2026-12-15T10:00:00.000Z", "2026-12-15", 7200);
    EXPECT_EQ(p["answers"].size(), c.answers) << c.questions;
    EXPECT_EQ(p["subjects"].size(), c.payloadSubjects) << c.subjects;
    // The cut keeps the front of the list.
    EXPECT_EQ(p["subjects"][0], "subject-0");
  }
}

TEST(SessionPayload, CarriesTheAnswersInOrderAndNoScore) {
  Session s = sessionOf(4, 1);
  const json p = sessionPayload(s, "2026-12-15T10:00:00.000Z", "2026-12-15", 61);
  // An unanswered question is sent as an explicit null, so the list follows the question order
  // without gaps.
  EXPECT_EQ(p["answers"], json::parse(R"([{"q":"q0","s":0},{"q":"q1","s":null},
                                          {"q":"q2","s":2},{"q":"q3","s":null}])"));
  EXPECT_EQ(p["flagged"], json({"q3", "q1"}));
  EXPECT_EQ(p["time_used"], 61);
  EXPECT_EQ(p["time_limit"], 7200);
  EXPECT_EQ(p["started_at"], "2026-12-15T08:00:00.000Z");
  EXPECT_EQ(p["submitted_at"], "2026-12-15T10:00:00.000Z");
  EXPECT_EQ(p["study_date"], "2026-12-15");
  // The payload holds what the student did, not what it was worth: none of the computed values may
  // appear in it.
  for (const char* score : {"score400", "correct", "bySubject", "by_subject", "xp"})
    EXPECT_FALSE(p.contains(score)) << score;

  // An untimed session has a null limit, not a zero.
  s.timeLimit.reset();
  EXPECT_TRUE(sessionPayload(s, "", "", 0)["time_limit"].is_null());
}

TEST(SessionPayload, UnknownTypesGoToTheServerAsPractice) {
  // The four known types pass unchanged; an unknown name and an empty one both become practice.
  const std::pair<const char*, const char*> cases[] = {
      {"mock", "mock"},           {"practice", "practice"},     {"weak-areas", "weak-areas"},
      {"challenge", "challenge"}, {"topic-review", "practice"}, {"", "practice"}};
  for (const auto& [type, wire] : cases) {
    Session s = sessionOf(1, 1);
    s.type = type;
    EXPECT_EQ(sessionPayload(s, "", "", 0)["type"], wire) << type;
  }
}

}  // namespace
}  // namespace kestrel::session
