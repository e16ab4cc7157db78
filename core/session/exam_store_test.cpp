/*
 * Tests the exam store together with the real question, progress and account stores on a real
 * student database. A case usually seeds the bank with generated questions, starts a session,
 * moves the clock or the timers by hand, then compares three views of the outcome: the returned
 * record, the stored rows and the snapshot. Some steps call the store directly and others go by
 * operation name, so argument checking is covered too. Expected scores, indexes and times all
 * follow from the fixture's numbering rule and its fixed start time, so a change to either shifts
 * them.
 */
#include "core/session/exam_store.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/account/user_store.h"
#include "core/bank/question_store.h"
#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/progress/progress_store.h"
#include "core/progress/study_date.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"
#include "core/store/database.h"
#include "core/testing/manual_timers.h"
#include "core/testing/store_harness.h"
#include "core/testing/test_support.h"

namespace kestrel::session {
namespace {

using namespace std::chrono_literals;

// 2026-12-15T08:00:00Z; the local zone is UTC+1 (Lagos).
const auto kStart = runtime::Clock::TimePoint{} + 1'797'321'600s;

// The real stores the exam store works with, on a real student database; time and
// the autosave timer move only when the test moves them.
class ExamStoreTest : public ::testing::Test, protected testing::StoreHarness {
 protected:
  // The database is open before any test body runs, because the helpers insert rows at once. The
  // hook added last counts the times a submit asks for delivery, which shows whether a failed
  // submit stayed silent.
  ExamStoreTest() : StoreHarness(kStart, 1h) {
    db.open("student-1");
    questions.registerOperations(table);
    progress.registerOperations(table);
    exam.registerOperations(table);
    exam.onQueued.add([this] { ++drains; });
  }

  // Bank questions q0..q{n-1}: subject by `subjects` in turn, right answer index i % 4.
  json bank(int n, std::vector<std::string> subjects = {"physics"}) {
    // Everything about a question follows from its index. With subjects {english, physics}, q4 is
    // english (4 % 2 = 0), has topic-1 (4 % 3 = 1) and right answer 0 (4 % 4); q0, q3 and q6 have
    // no topic. Expected values all through these tests are worked out from this rule.
    std::vector<store::SetEntry> rows;
    for (int i = 0; i < n; ++i) {
      const std::string& subject = subjects[static_cast<std::size_t>(i) % subjects.size()];
      json topic = i % 3 == 0 ? json(nullptr) : json("topic-" + std::to_string(i % 3));
      rows.push_back({"INSERT INTO questions (id, subject, topic, c) VALUES (?, ?, ?, ?)",
                      {"q" + std::to_string(i), subject, topic,
                       json{{"b", "Question"}, {"o", {"A", "B", "C", "D"}}, {"a", i % 4}}.dump()}});
    }
    // The rows go in first and are then read back through the question store, so a test gets the
    // questions in the form the application uses, in index order. With n = 0 nothing is inserted.
    db.runSet(rows);
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back("q" + std::to_string(i));
    return questions.loadQuestions(ids);
  }

  // Goes straight to the common end of every start, so a test picks its own questions and skips
  // selection, default limits and generated labels.
  json start(const json& qs, const std::string& type = "practice",
             std::optional<std::int64_t> limit = std::nullopt) {
    StartRequest r;
    r.type = type;
    r.subjects = {"physics"};
    r.questions = qs;
    r.timeLimit = limit;
    r.label = "Practice Session";
    return exam.startSession(r);
  }

  json call(const std::string& op, json args = json::object()) {
    return StoreHarness::call("exam", op, std::move(args));
  }

  // Gives JSON null when no row has the id; tests use that to show a session was deleted.
  json row(const std::string& id) { return db.get("SELECT * FROM sessions WHERE id = ?", {id}); }
  // The query must name its result column n, since that is the one read here.
  long long count(const std::string& sql, const json& values = json::array()) {
    return db.get(sql, values)["n"].get<long long>();
  }

  // Counts the UPDATEs that reach the sessions table.
  void countSessionWrites() {
    // Call this after starting the session and before the changes of interest. The trigger fires
    // once per updated row, so inserting a session adds nothing to the count, while each autosave
    // of the one active row adds one.
    db.run("CREATE TABLE session_writes (at INTEGER)");
    db.run(
        "CREATE TRIGGER count_writes AFTER UPDATE ON sessions BEGIN "
        "INSERT INTO session_writes VALUES (1); END");
  }

  // Declaration order matters: the exam store holds references to the three stores above it, so
  // they must be built before it, and members are destroyed in reverse, so it goes first.
  bank::QuestionStore questions{{db, notifier, outbox}};
  progress::ProgressStore progress{{db, notifier, clock, [] { return json(); }}};
  account::UserStore user{{notifier, db, outbox, clock}};
  ExamStore exam{
      {io.get_executor(), notifier, clock, timers, db, outbox, questions, progress, user}};
  int drains = 0;
};

// Saving the first session's answer before the second start makes the case stronger: even progress
// already on disk is dropped with the old row, and no attempt or outbox item is made from it. The
// one-second step separates the two start times, hence 08:00:01 below.
TEST_F(ExamStoreTest, StartingReplacesTheOlderActiveSession) {
  const json qs = bank(5);
  const json first = start(qs);
  exam.answer("q0", 0);
  exam.persistNow();
  clock.advance(1s);
  StartRequest request{"mock", {"physics"}, qs, 7200, "UTME Mock Exam"};
  const json second = exam.startSession(request);

  EXPECT_TRUE(row(first["id"]).is_null());
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM sessions WHERE status = 'active'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM attempts"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM outbox"), 0);

  const json stored = row(second["id"]);
  EXPECT_EQ(stored["type"], "mock");
  EXPECT_EQ(stored["subjects"], R"(["physics"])");
  EXPECT_EQ(stored["question_ids"], R"(["q0","q1","q2","q3","q4"])");
  EXPECT_EQ(stored["answers"], "{}");
  EXPECT_EQ(stored["flagged"], "[]");
  EXPECT_EQ(stored["current_index"], 0);
  EXPECT_EQ(stored["time_limit"], 7200);
  EXPECT_EQ(stored["started_at"], "2026-12-15T08:00:01.000Z");
  EXPECT_EQ(stored["label"], "UTME Mock Exam");
  EXPECT_EQ(second["questions"], qs);
  EXPECT_EQ(second["status"], "active");
  EXPECT_EQ(second["answers"], json::object());
}

// The questions are loaded while the database is still open, so the failure comes from the start
// itself. It must also leave no session in memory, or the student would be answering one that has
// no row.
TEST_F(ExamStoreTest, StartNeedsAnOpenDatabase) {
  const json qs = bank(2);
  db.close();
  try {
    start(qs);
    FAIL() << "started without a database";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Database is not open");
  }
  EXPECT_FALSE(exam.session().has_value());
}

// The delay counts from the first unsaved change and later changes do not restart it. Here the
// answer comes at 0 ms, the flag and the second answer at 200 ms, and one write at 400 ms carries
// all of them.
TEST_F(ExamStoreTest, AutosaveCoalescesChangesWithin400Ms) {
  const json s = start(bank(5));
  countSessionWrites();
  auto writes = [this] { return count("SELECT COUNT(*) AS n FROM session_writes"); };
  exam.answer("q0", 1);
  timers.advance(200ms);
  exam.toggleFlag("q1");
  exam.answer("q0", 2);  // replaces the first answer
  // 200 + 199 = 399 ms since the first change, one short of the delay, so the row must still be as
  // the start wrote it.
  timers.advance(199ms);
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(row(s["id"])["answers"], "{}");

  timers.advance(1ms);
  EXPECT_EQ(writes(), 1);
  json stored = row(s["id"]);
  EXPECT_EQ(json::parse(stored["answers"].get<std::string>()), json({{"q0", 2}}));
  EXPECT_EQ(stored["flagged"], R"(["q1"])");

  timers.advance(2s);
  EXPECT_EQ(writes(), 1) << "nothing changed, nothing to write";
  // The first change after an idle spell opens a new 400 ms window, so it costs exactly one more
  // write.
  exam.next();
  timers.advance(400ms);
  EXPECT_EQ(writes(), 2);
  EXPECT_EQ(row(s["id"])["current_index"], 1);
}

// Guards against a timer that each change restarts: with answers 150 ms apart it would not fire
// until the student paused.
TEST_F(ExamStoreTest, SteadyAnsweringIsNeverMoreThan400MsBehind) {
  const json s = start(bank(40));
  countSessionWrites();
  // An answer every 150 ms for six seconds: each is on disk 400 ms after it was given.
  for (int i = 0; i < 40; ++i) {
    exam.answer("q" + std::to_string(i), 0);
    timers.advance(150ms);
    // After this step the time is 150 * (i + 1) ms, and answer i - 3 was given at 150 * (i - 3),
    // so it is 600 ms old and must be on disk. For i = 3 that is q0, given at 0 and checked at 600
    // ms. Earlier steps have no such answer.
    if (i < 3) continue;
    const json saved = json::parse(row(s["id"])["answers"].get<std::string>());
    EXPECT_TRUE(saved.contains("q" + std::to_string(i - 3))) << "answer " << i - 3 << " not saved";
  }
  // Six seconds hold 6000 / 400 = 15 delays, plus one, so at most 16 writes for 40 answers. Saving
  // on every change would fail here.
  EXPECT_LE(count("SELECT COUNT(*) AS n FROM session_writes"), 40 * 150 / 400 + 1);
}

// Clearing drops the session from memory together with the waiting save. The second that follows
// is well past the delay, yet the answers column stays empty, and the summary still finds the
// session through its row.
TEST_F(ExamStoreTest, ClearingForgetsThePendingAutosaveButKeepsTheRow) {
  const json s = start(bank(3));
  exam.answer("q0", 1);
  exam.clearSession();
  timers.advance(1s);
  EXPECT_EQ(row(s["id"])["status"], "active");
  EXPECT_EQ(row(s["id"])["answers"], "{}");
  EXPECT_EQ(call("activeSummary")["id"], s["id"]);
}

TEST_F(ExamStoreTest, MovingIsClampedToTheQuestions) {
  start(bank(3));
  struct Step {
    const char* op;
    json args;
    std::int64_t index;
  };
  // Each step starts where the one before it ended, so the order of the table matters. Three
  // questions allow indexes 0 to 2: -4 lands on 0, 99 on 2, and stepping past either end stays
  // put.
  const Step steps[] = {{"prev", json::object(), 0},  {"next", json::object(), 1},
                        {"next", json::object(), 2},  {"next", json::object(), 2},
                        {"goTo", {{"index", -4}}, 0}, {"goTo", {{"index", 99}}, 2},
                        {"goTo", {{"index", 1}}, 1}};
  for (const auto& step : steps) {
    call(step.op, step.args);
    EXPECT_EQ(exam.session()->currentIndex, step.index) << step.op << step.args.dump();
    EXPECT_EQ(table.snapshot("exam")["currentQuestion"]["id"], "q" + std::to_string(step.index));
  }
}

// q2 is flagged and then unflagged, which leaves q3 as the single flag.
TEST_F(ExamStoreTest, SnapshotCarriesTheDerivedValuesWithoutTheQuestionList) {
  start(bank(4), "mock", 7200);
  call("answer", {{"questionId", "q1"}, {"optionIndex", 3}});
  call("toggleFlag", {{"questionId", "q2"}});
  call("toggleFlag", {{"questionId", "q3"}});
  call("toggleFlag", {{"questionId", "q2"}});
  const json snap = table.snapshot("exam");
  EXPECT_FALSE(snap["session"].contains("questions"));
  EXPECT_EQ(snap["totalQuestions"], 4);
  EXPECT_EQ(snap["answeredCount"], 1);
  EXPECT_EQ(snap["flaggedCount"], 1);
  EXPECT_EQ(snap["flagged"], json({"q3"}));
  // The deadline is in milliseconds since the epoch: start plus limit in seconds, (1797321600 +
  // 7200) * 1000 = 1797328800000.
  EXPECT_EQ(snap["deadline"], (1'797'321'600LL + 7200) * 1000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["target"], "exam");

  exam.clearSession();
  EXPECT_TRUE(table.snapshot("exam")["session"].is_null());
  EXPECT_EQ(table.snapshot("exam")["totalQuestions"], 0);
}

// Six questions shrink to four, so the saved index 5 is pulled back to 3, the last one left. Flags
// and answers are kept as stored, even for a question that is gone, which is why q5 still counts
// as answered.
TEST_F(ExamStoreTest, ResumeDropsVanishedQuestionsAndLandsOnTheLast) {
  const json s = start(bank(6));
  exam.answer("q0", 0);
  exam.answer("q5", 1);
  exam.toggleFlag("q5");
  exam.goTo(5);
  // The save has to come before the clearing, which would otherwise throw away the answers, the
  // flag and the position.
  exam.persistNow();
  exam.clearSession();
  db.run("DELETE FROM questions WHERE id IN ('q4', 'q5')");

  const json resumed = call("resumeActive");
  EXPECT_EQ(resumed["id"], s["id"]);
  EXPECT_EQ(resumed["questions"].size(), 4u);
  EXPECT_EQ(resumed["currentIndex"], 3);
  EXPECT_EQ(resumed["flagged"], json({"q5"}));
  EXPECT_EQ(resumed["startedAt"], s["startedAt"]);
  EXPECT_EQ(table.snapshot("exam")["answeredCount"], 2);  // the answer to q5 stays

  // A session in memory is returned as it is.
  exam.answer("q1", 2);
  // This answer has not been autosaved yet, so seeing it here shows that the session in memory
  // wins over the row.
  EXPECT_EQ(call("resumeActive")["answers"]["q1"], 2);
}

// The first call removes the row, so a session that cannot be shown does not come back at each
// start; the second call finds nothing and gives null as well.
TEST_F(ExamStoreTest, ResumeDeletesASessionNoneOfWhoseQuestionsAreLeft) {
  const json s = start(bank(2));
  exam.clearSession();
  db.run("DELETE FROM questions");
  EXPECT_TRUE(call("resumeActive").is_null());
  EXPECT_TRUE(row(s["id"]).is_null());
  EXPECT_TRUE(call("resumeActive").is_null());
}

TEST_F(ExamStoreTest, ActiveSummaryAndAbandon) {
  const json s = start(bank(5), "mock", 7200);
  exam.answer("q0", 1);
  exam.answer("q1", 1);
  exam.persistNow();
  EXPECT_EQ(call("activeSummary"), json({{"id", s["id"]},
                                         {"type", "mock"},
                                         {"startedAt", "2026-12-15T08:00:00.000Z"},
                                         {"timeLimit", 7200},
                                         {"total", 5},
                                         {"answered", 2}}));
  call("abandon");
  EXPECT_TRUE(row(s["id"]).is_null());
  EXPECT_FALSE(exam.session().has_value());
  EXPECT_TRUE(call("activeSummary").is_null());

  // Without a session in memory every active row goes.
  start(bank(0));
  exam.clearSession();
  call("abandon");
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM sessions"), 0);

  // With no database open, the two read operations answer with null and an empty list, where
  // starting a session throws.
  db.close();
  EXPECT_TRUE(call("activeSummary").is_null());
  EXPECT_EQ(call("history"), json::array());
}

// English has q0, q2 and q4, physics has q1, q3 and q5. One right answer in each gives 1 of 3, or
// 33 after rounding; q2 and q5 are left unanswered.
TEST_F(ExamStoreTest, SubmitWritesAttemptsRowAndOutboxItemTogether) {
  const json qs = bank(6, {"english", "physics"});
  const json s = start(qs, "weak-areas", 1200);
  // q0 english right (a=0), q1 physics wrong, q3 physics right, q4 english wrong twice over.
  exam.answer("q0", 0);
  exam.answer("q1", 0);
  exam.answer("q3", 3);
  exam.answer("q4", 1);
  exam.answer("q4", 2);
  exam.toggleFlag("q2");
  const auto savesBefore = db.saveCount();
  // 95.6 seconds is chosen to show rounding: the elapsed time is stored as 96.
  clock.advance(95s + 600ms);

  const json done = call("submit");
  EXPECT_EQ(done["status"], "submitted");
  EXPECT_EQ(done["submittedAt"], "2026-12-15T08:01:35.600Z");
  EXPECT_EQ(done["result"]["correct"], 2);
  EXPECT_EQ(done["result"]["wrong"], 2);
  EXPECT_EQ(done["result"]["unanswered"], 2);
  EXPECT_EQ(done["result"]["subjectOrder"], json({"english", "physics"}));
  // The total adds the subject scores after each is rounded, 33 + 33 = 66; rounding the sum
  // instead would give 67.
  EXPECT_EQ(done["result"]["score400"], 33 + 33);
  EXPECT_GT(db.saveCount(), savesBefore) << "the submit was not saved at once";

  const json attempts = db.all(
      "SELECT question_id, subject, topic, correct, session_id, study_date, created_at "
      "FROM attempts ORDER BY id");
  ASSERT_EQ(attempts.size(), 4u);
  // The four answered questions leave one attempt each, in question order; q2 and q5 leave none.
  // q4 was answered twice, but just its last choice is recorded.
  const std::pair<const char*, int> expected[] = {{"q0", 1}, {"q1", 0}, {"q3", 1}, {"q4", 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(attempts[i]["question_id"], expected[i].first);
    EXPECT_EQ(attempts[i]["correct"], expected[i].second) << expected[i].first;
    EXPECT_EQ(attempts[i]["session_id"], s["id"]);
    EXPECT_EQ(attempts[i]["study_date"], "2026-12-15");
    EXPECT_EQ(attempts[i]["created_at"], "2026-12-15T08:01:35.600Z");
  }
  // Index 0 has no topic by the fixture's rule, and it must be stored as null, not as an empty
  // string.
  EXPECT_TRUE(attempts[0]["topic"].is_null());
  EXPECT_EQ(attempts[1]["topic"], "topic-1");
  EXPECT_EQ(attempts[0]["subject"], "english");

  const json stored = row(s["id"]);
  EXPECT_EQ(stored["status"], "submitted");
  EXPECT_EQ(stored["elapsed"], 96);
  EXPECT_EQ(stored["correct"], 2);
  EXPECT_EQ(stored["total"], 6);
  EXPECT_EQ(stored["score400"], 66);
  // 54 for two right answers, against 50 for a submit with none.
  EXPECT_EQ(stored["xp"], 54);
  EXPECT_EQ(stored["synced"], 0);
  EXPECT_EQ(stored["study_date"], "2026-12-15");
  EXPECT_EQ(stored["flagged"], R"(["q2"])");
  EXPECT_EQ(stored["by_subject"], R"({"english":{"correct":1,"total":3,"score":33},)"
                                  R"("physics":{"correct":1,"total":3,"score":33}})");

  const json item = db.get("SELECT * FROM outbox");
  // The item's id is built from the session's id, so the two can be matched.
  EXPECT_EQ(item["id"], "session:" + s["id"].get<std::string>());
  EXPECT_EQ(item["type"], "session");
  const json payload = json::parse(item["payload"].get<std::string>());
  EXPECT_EQ(payload["type"], "weak-areas");
  EXPECT_EQ(payload["time_used"], 96);
  // q4 sits at position 4 although q2 is unanswered, so the payload keeps a place for unanswered
  // questions too; listing just the answered ones would put it at 3.
  EXPECT_EQ(payload["answers"][4], json({{"q", "q4"}, {"s", 2}}));

  // The refreshes and the delivery follow the submit.
  EXPECT_EQ(progress.snapshot()["localSessions"], 1);
  EXPECT_EQ(questions.snapshot()["totalQuestions"], 6);
  EXPECT_EQ(drains, 1);
}

// Three hours is 10800 seconds, and both the row and the queued payload must show the limit of
// 7200 instead.
TEST_F(ExamStoreTest, MockSubmittedLateRecordsTheTimeLimit) {
  const json s = start(bank(3), "mock", 7200);
  clock.advance(3h);
  exam.submit();
  EXPECT_EQ(row(s["id"])["elapsed"], 7200);
  EXPECT_EQ(
      json::parse(db.get("SELECT payload FROM outbox")["payload"].get<std::string>())["time_used"],
      7200);
}

TEST_F(ExamStoreTest, EmptySubmitScoresNothingAndEarnsFifty) {
  const json s = start(bank(20));
  const json done = exam.submit();
  EXPECT_EQ(done["result"]["correct"], 0);
  EXPECT_EQ(done["result"]["wrong"], 0);
  EXPECT_EQ(done["result"]["unanswered"], 20);
  EXPECT_EQ(done["result"]["score400"], 0);
  EXPECT_EQ(row(s["id"])["xp"], 50);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM attempts"), 0);
}

// The trigger lets q0's attempt in and aborts on q1's, so the transaction fails halfway. Finding
// no attempts afterwards shows that the insert which had worked was rolled back.
TEST_F(ExamStoreTest, FailedSubmitWritesNothingAndStaysActive) {
  const json s = start(bank(4));
  exam.answer("q0", 0);
  exam.answer("q1", 0);
  db.run(
      "CREATE TRIGGER fail_attempt BEFORE INSERT ON attempts WHEN NEW.question_id = 'q1' "
      "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");

  EXPECT_THROW(call("submit"), std::exception);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM attempts"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM outbox"), 0);
  EXPECT_EQ(row(s["id"])["status"], "active");
  // The session in memory must not turn to submitted before the transaction succeeds, or the
  // student could not try again.
  EXPECT_TRUE(exam.session()->active());
  EXPECT_EQ(exam.session()->answeredCount(), 2);
  EXPECT_EQ(drains, 0);
  // The answers that were waiting for the autosave still reach the row.
  timers.advance(400ms);
  EXPECT_EQ(json::parse(row(s["id"])["answers"].get<std::string>()), json({{"q0", 0}, {"q1", 0}}));

  // The student tries again once the fault is gone.
  db.run("DROP TRIGGER fail_attempt");
  EXPECT_EQ(call("submit")["status"], "submitted");
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM attempts"), 2);
}

// The second call comes five seconds later, so a fresh submit would show in the time. It must
// return the first result and leave the attempts, the outbox item and the stored time alone.
TEST_F(ExamStoreTest, SubmittingTwiceWritesOnce) {
  const json s = start(bank(3));
  exam.answer("q0", 0);
  const json first = call("submit");
  const json item = db.get("SELECT * FROM outbox");
  clock.advance(5s);
  const json second = call("submit");

  EXPECT_EQ(second, first);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM attempts"), 1);
  EXPECT_EQ(db.get("SELECT * FROM outbox"), item);
  EXPECT_EQ(row(s["id"])["submitted_at"], first["submittedAt"]);
  // A submitted session takes no more answers.
  exam.answer("q1", 0);
  EXPECT_FALSE(exam.session()->answers.contains("q1"));
}

TEST_F(ExamStoreTest, LoadResultFromMemoryAndRebuiltFromTheRow) {
  const json qs = bank(4);
  const json s = start(qs);
  exam.answer("q0", 0);
  exam.answer("q1", 1);
  exam.answer("q2", 0);
  exam.submit();

  const json fromMemory = call("loadResult", {{"sessionId", s["id"]}});
  EXPECT_EQ(fromMemory["xp"], 54);
  EXPECT_EQ(fromMemory["synced"], 0);
  // The clock did not move between start and submit.
  EXPECT_EQ(fromMemory["elapsed"], 0);
  EXPECT_EQ(fromMemory["questions"], qs);

  exam.clearSession();
  // Changing the row after clearing makes the source visible: a synced value of 1 can come from
  // the row alone.
  db.run("UPDATE sessions SET synced = 1 WHERE id = ?", json::array({s["id"]}));
  db.run("DELETE FROM questions WHERE id = 'q2'");
  const json rebuilt = call("loadResult", {{"sessionId", s["id"]}});
  EXPECT_EQ(rebuilt["status"], "submitted");
  EXPECT_EQ(rebuilt["synced"], 1);
  EXPECT_EQ(rebuilt["questions"].size(), 3u);
  // Scored again from what is left: q0 and q1 right out of three.
  EXPECT_EQ(rebuilt["result"]["correct"], 2);
  // With q2 gone, two right out of three is 66.7, rounded to 67. The original four questions would
  // have given 50. The answer to q2 is kept in the record but no longer scored.
  EXPECT_EQ(rebuilt["result"]["score400"], 67);
  EXPECT_EQ(rebuilt["answers"].size(), 3u);
  EXPECT_EQ(rebuilt["submittedAt"], fromMemory["submittedAt"]);

  db.run("DELETE FROM questions");
  // The same session is rebuilt from the bank again, so the earlier rebuild was not kept as the
  // current one. With no questions at all the score is 0.
  const json empty = call("loadResult", {{"sessionId", s["id"]}});
  EXPECT_EQ(empty["questions"], json::array());
  EXPECT_EQ(empty["result"]["score400"], 0);

  EXPECT_TRUE(call("loadResult", {{"sessionId", "no-such-session"}}).is_null());
}

TEST_F(ExamStoreTest, HistoryIsNewestFirstOptionallyOfOneType) {
  const json qs = bank(2);
  std::vector<std::string> ids;
  // The clock moves a minute after each submit, so the submit times differ and the newest-first
  // order is definite.
  for (const char* type : {"practice", "mock", "practice"}) {
    ids.push_back(start(qs, type)["id"]);
    exam.submit();
    clock.advance(1min);
  }
  start(qs);  // an active session is not history

  const json all = call("history");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["id"], ids[2]);
  EXPECT_EQ(all[2]["id"], ids[0]);
  EXPECT_EQ(all[0]["subjects"], json({"physics"}));
  for (const char* column :
       {"submitted_at", "correct", "total", "score400", "xp", "synced", "label"})
    EXPECT_TRUE(all[0].contains(column)) << column;
  // Dated by the core's study date, which the page's plans read.
  EXPECT_EQ(all[0]["study_date"], progress::studyDate(clock));

  const json mocks = call("history", {{"type", "mock"}});
  ASSERT_EQ(mocks.size(), 1u);
  EXPECT_EQ(mocks[0]["id"], ids[1]);
  EXPECT_EQ(call("history", {{"limit", 2}}).size(), 2u);
}

TEST_F(ExamStoreTest, BadArgumentsAreRefused) {
  // Questions exist, so a refusal cannot be put down to an empty bank.
  bank(2);
  const std::pair<const char*, json> bad[] = {
      {"startPractice", {{"subject", 3}}},
      {"startPractice", {{"limit", "ten"}}},
      {"startPractice", {{"year", "2019"}}},
      {"startWeakAreaDrill", {{"topics", "algebra"}}},
      {"startWeakAreaDrill", {{"topics", {{{"subject", "physics"}}}}}},
      {"history", {{"limit", -1}}},
  };
  for (const auto& [op, args] : bad)
    EXPECT_THROW(call(op, args), std::invalid_argument) << op << " " << args.dump();
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM sessions"), 0);
  // Refused for its type even though no session is active.
  EXPECT_THROW(call("answer", {{"questionId", "q0"}, {"optionIndex", "B"}}), std::invalid_argument);
}

// The core starts every kind of session itself: selection, label and time in one place.
TEST_F(ExamStoreTest, PracticeStartsApplyTheScreensDefaults) {
  // Seventy is more than the cap of 60, so the limits decide the counts and not the size of the
  // bank. Topic-1 is the exception: indexes 1, 4, up to 67 make 23 questions, fewer than the 60
  // asked for.
  bank(70);
  struct Case {
    json args;
    std::size_t questions;
    const char* label;
  };
  const Case cases[] = {
      {{{"subject", "physics"}}, 20, "Practice"},
      {{{"subject", "physics"}, {"limit", 0}}, 20, "Practice"},
      {{{"subject", "physics"}, {"limit", 100}}, 60, "Practice"},
      {{{"subject", "physics"}, {"limit", 10}}, 10, "Practice"},
      {{{"subject", "physics"}, {"topic", "topic-1"}, {"limit", 60}}, 23, "Topic 1"},
  };
  for (const auto& c : cases) {
    const json started = call("startPractice", c.args);
    EXPECT_EQ(started["questions"].size(), c.questions) << c.args.dump();
    EXPECT_EQ(started["label"], c.label) << c.args.dump();
    EXPECT_EQ(started["type"], "practice");
    EXPECT_EQ(started["subjects"], json({"physics"}));
    EXPECT_TRUE(started["timeLimit"].is_null());
  }
  try {
    call("startPractice", {{"subject", "chemistry"}});
    FAIL() << "an empty subject must not start";
  } catch (const runtime::NoQuestionsError& e) {
    EXPECT_EQ(e.code(), "EMPTY");
    EXPECT_STREQ(e.what(), "No questions match those filters yet.");
  }
}

// Each subject has 60 questions. English takes all of its 60 and physics gives 40, so index 99 is
// the last physics question. The account lists physics first, which shows that English is moved to
// the front.
TEST_F(ExamStoreTest, AMockFollowsTheStudentsSubjectOrderWithEnglishFirst) {
  bank(120, {"english", "physics"});
  user.setAccount(
      {{"user", {{"id", "student-1"}}}, {"setup", {{"subjects", {"physics", "english"}}}}},
      /*persist=*/false);
  const json started = call("startMock");
  EXPECT_EQ(started["type"], "mock");
  EXPECT_EQ(started["subjects"], json({"english", "physics"}));
  EXPECT_EQ(started["label"], "UTME Mock Exam");
  EXPECT_EQ(started["timeLimit"], 7200);
  ASSERT_EQ(started["questions"].size(), 100u);  // 60 English, then 40 physics
  EXPECT_EQ(started["questions"][0]["subject"], "english");
  EXPECT_EQ(started["questions"][99]["subject"], "physics");
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM sessions WHERE status = 'active'"), 1);
}

TEST_F(ExamStoreTest, AWeakAreaDrillWithoutTopicsTakesTheKnownWeakOnes) {
  bank(40, {"physics", "chemistry"});
  try {
    call("startWeakAreaDrill");
    FAIL() << "no answers yet: no weak topics";
  } catch (const runtime::NoQuestionsError& e) {
    EXPECT_EQ(e.code(), "EMPTY");
    EXPECT_STREQ(e.what(),
                 "Answer a few practice questions first so we can find your weak topics.");
  }
  // Ten wrong answers in chemistry's topic-1 make it weak.
  std::vector<store::SetEntry> wrong;
  // In the bank q0 to q9 are a mix of subjects and topics, yet the drill comes out as chemistry
  // topic-1 alone: weakness goes by the subject and topic stored with the attempt, not by looking
  // up the question.
  for (int i = 0; i < 10; ++i)
    wrong.push_back(
        {"INSERT INTO attempts (question_id, subject, topic, correct, session_id, "
         "study_date, created_at) VALUES (?, 'chemistry', 'topic-1', 0, 's', "
         "'2026-12-14', '2026-12-14T08:00:00.000Z')",
         {"q" + std::to_string(i)}});
  db.runSet(wrong);
  const json started = call("startWeakAreaDrill");
  EXPECT_EQ(started["type"], "weak-areas");
  EXPECT_EQ(started["label"], "Weak Area Drill");
  EXPECT_EQ(started["timeLimit"], 1200);
  EXPECT_EQ(started["subjects"], json({"chemistry"}));
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(started["questions"].empty());
  for (const auto& q : started["questions"]) {
    EXPECT_EQ(q["subject"], "chemistry");
    EXPECT_EQ(q["topic"], "topic-1");
  }
  // Topics given by the screen win over the known ones.
  const json given =
      call("startWeakAreaDrill", {{"topics", {{{"subject", "physics"}, {"topic", "topic-2"}}}}});
  EXPECT_EQ(given["subjects"], json({"physics"}));
}

// Answers not yet written by the autosave are written when the database closes
// (sign-out, another student, the app stopping), not dropped.
TEST_F(ExamStoreTest, AnswersWaitingForTheAutosaveSurviveAClose) {
  // The test adds the closing hook itself, as the fixture does not. The timers are not moved, so
  // the answers can reach the row through this hook alone, and it must run while the database
  // still takes writes.
  db.onClosing([this] { exam.persistPending(); });
  const json started = start(bank(3));
  exam.answer("q0", 2);
  exam.answer("q1", 1);
  db.close();
  db.open("student-1");
  const json stored = row(started["id"]);
  EXPECT_EQ(stored["answers"], R"({"q0":2,"q1":1})");
}

}  // namespace
}  // namespace kestrel::session
