#include "core/notebook/notebook_store.h"

#include <gtest/gtest.h>

#include "core/account/user_store.h"
#include "core/bank/question_store.h"
#include "core/progress/progress_store.h"
#include "core/progress/study_date.h"
#include "core/runtime/errors.h"
#include "core/session/exam_store.h"
#include "core/testing/every_table.h"
#include "core/testing/store_harness.h"

namespace kestrel::notebook {
namespace {

using namespace std::chrono_literals;

// 2026-12-15T08:00:00Z; the local zone is UTC+1 (Lagos), so the study date is 2026-12-15.
const auto kStart = runtime::Clock::TimePoint{} + 1'797'321'600s;

class NotebookStoreTest : public ::testing::Test, protected testing::StoreHarness {
 protected:
  NotebookStoreTest() : StoreHarness(kStart, 1h) {
    db.open("student-1");
    exam.registerOperations(table);
    notebook.registerOperations(table);
    std::vector<store::SetEntry> rows;
    for (int i = 0; i < 4; ++i) {
      rows.push_back({"INSERT INTO questions (id, subject, topic, c) VALUES (?, ?, ?, ?)",
                      {"q" + std::to_string(i), "physics", i % 2 ? json("motion") : json(nullptr),
                       json{{"b", "Question"}, {"o", {"A", "B", "C", "D"}}, {"a", 0}}.dump()}});
    }
    db.runSet(rows);
  }

  // A session of `type` over q0..q3, `answers` given (0 is right, 1 wrong), submitted.
  json sit(const std::string& type, const json& answers,
           std::optional<std::string> label = std::nullopt) {
    json qs = questions.loadQuestions({"q0", "q1", "q2", "q3"});
    const json s = exam.startSession({type, {"physics"}, qs, std::nullopt, label});
    for (const auto& [id, option] : answers.items()) exam.answer(id, option.get<std::int64_t>());
    exam.submit();
    return s;
  }

  json review(const json& answers) {
    const json s = notebook.startReview();
    for (const auto& [id, option] : answers.items()) exam.answer(id, option.get<std::int64_t>());
    exam.submit();
    return s;
  }

  json entry(const std::string& id) {
    return db.get("SELECT box, due_on FROM mistakes WHERE question_id = ?", {id});
  }

  bank::QuestionStore questions{{db, notifier, outbox}};
  progress::ProgressStore progress{
      {db, notifier, clock, [] { return json(); }, app::progressSources(db)}};
  account::UserStore user{{notifier, db, outbox, clock}};
  session::ExamStore exam{
      {io.get_executor(), notifier, clock, timers, db, outbox, questions, progress, user}};
  NotebookStore notebook{{notifier, clock, db, questions, exam}};
};

TEST_F(NotebookStoreTest, WrongAnswersOfEverySessionKindEnterTheFirstBox) {
  for (const std::string type : {"practice", "mock", "weak-areas"}) {
    db.run("DELETE FROM mistakes");
    const json s = sit(type, {{"q0", 1}, {"q1", 0}, {"q2", 3}});
    EXPECT_EQ(entry("q0"), (json{{"box", 1}, {"due_on", "2026-12-16"}})) << type;
    EXPECT_TRUE(entry("q1").is_null()) << type << ": answered right";
    EXPECT_EQ(entry("q2")["box"], 1) << type;
    EXPECT_TRUE(entry("q3").is_null()) << type << ": unanswered";
    EXPECT_EQ(notebook.sessionSummary(s["id"]), (json{{"saved", 2}, {"firstDueOn", "2026-12-16"}}));
  }
}

TEST_F(NotebookStoreTest, BattleAnswersAreJudgedByTheBank) {
  notebook.recordAnswers({{"q0", 2}, {"q1", 0}, {"gone", 1}});
  EXPECT_EQ(entry("q0")["box"], 1);
  EXPECT_TRUE(entry("q1").is_null());
  EXPECT_TRUE(entry("gone").is_null());
  EXPECT_EQ(notebook.snapshot()["total"], 1);
}

TEST_F(NotebookStoreTest, ReviewMovesUpABoxAndPastTheLastItLeaves) {
  sit("practice", {{"q0", 1}, {"q1", 1}});
  EXPECT_THROW(notebook.startReview(), runtime::NoQuestionsError) << "nothing due today";
  // Box by box, each review 40 days on (past any wait): right waits 2, 4, 8, 16, 32 days.
  auto at = kStart;
  for (const int box : {2, 3, 4, 5, 6}) {
    at += 24h * 40;
    clock.set(at);
    const json r = review({{"q0", 0}, {"q1", 1}});
    EXPECT_EQ(r["label"], kReviewLabel);
    EXPECT_EQ(r["type"], "practice");
    const std::string today = progress::studyDate(clock);
    EXPECT_EQ(entry("q0"),
              (json{{"box", box}, {"due_on", progress::addDays(today, 1 << (box - 1))}}));
    EXPECT_EQ(entry("q1"), (json{{"box", 1}, {"due_on", progress::addDays(today, 1)}}))
        << "wrong goes back to the first box";
  }
  clock.set(at + 24h * 40);
  review({{"q0", 0}});
  EXPECT_TRUE(entry("q0").is_null()) << "right in the top box: learned";
  EXPECT_EQ(entry("q1")["box"], 1) << "unanswered keeps its place";
}

TEST_F(NotebookStoreTest, ReviewTakesTheTwentyOldestDue) {
  std::vector<store::SetEntry> rows;
  for (int i = 0; i < 25; ++i) {
    const std::string id = "x" + std::to_string(100 + i);
    rows.push_back({"INSERT INTO questions (id, subject, c) VALUES (?, 'chemistry', ?)",
                    {id, json{{"b", "Q"}, {"o", {"A", "B"}}, {"a", 0}}.dump()}});
    rows.push_back(
        {"INSERT INTO mistakes (question_id, subject, version, box, due_on, added_on) "
         "VALUES (?, 'chemistry', 1, 1, ?, '2026-12-01')",
         {id, i < 24 ? "2026-12-" + std::to_string(10 + i % 5) : "2026-12-20"}});
  }
  db.runSet(rows);
  const json s = notebook.startReview();
  EXPECT_EQ(s["questions"].size(), 20u);
  EXPECT_EQ(notebook.snapshot()["due"], 24);
  EXPECT_EQ(notebook.snapshot()["nextDueOn"], "2026-12-20");
}

TEST_F(NotebookStoreTest, WithdrawnOrChangedQuestionsLeave) {
  sit("practice", {{"q0", 1}, {"q1", 1}, {"q2", 1}});
  db.run("DELETE FROM questions WHERE id = 'q0'");
  db.run("UPDATE questions SET version = 2 WHERE id = 'q1'");
  const json listed = notebook.list();
  EXPECT_EQ(listed["total"], 1);
  EXPECT_TRUE(entry("q0").is_null());
  EXPECT_TRUE(entry("q1").is_null());
  ASSERT_EQ(listed["subjects"].size(), 1u);
  EXPECT_EQ(listed["subjects"][0]["topics"][0]["label"], "Other questions");
}

TEST_F(NotebookStoreTest, SignOutResetsTheSnapshot) {
  const json empty = call(NotebookStore::kTarget, "refresh"), before = notebook.snapshot();
  (void)empty;
  sit("practice", {{"q0", 1}});
  notebook.refresh();
  EXPECT_NE(notebook.snapshot(), before);
  table.resetStores();
  EXPECT_EQ(notebook.snapshot(), before);
}

}  // namespace
}  // namespace kestrel::notebook
