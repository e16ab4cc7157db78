/*
 * Tests the question store against a database filled by plain SQL inserts, and the decoding of
 * single rows without one. The fixture opens a student database, registers the store's operations
 * and counts how often onQueued fires; helpers add questions and past answers. Tests then call the
 * store directly or through the operation table, and compare the records, errors, snapshots and
 * outbox rows that come out. Expected numbers follow from the rows each test inserts, so changing
 * an insert means recounting them.
 */
#include "core/bank/question_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/bank/question_codec.h"
#include "core/bank/selection.h"
#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"
#include "core/store/database.h"
#include "core/testing/manual_timers.h"
#include "core/testing/store_harness.h"
#include "core/testing/test_support.h"

namespace kestrel::bank {
namespace {

using namespace std::chrono_literals;

// A real student database with a bank and an answer history written the way
// the bank download and the exam store write them.
class QuestionStoreTest : public ::testing::Test, protected testing::StoreHarness {
 protected:
  // Members are built before this body runs, so the store is constructed while the database is
  // still to be opened, and its operations are registered only afterwards.
  QuestionStoreTest() : StoreHarness(runtime::Clock::TimePoint{} + 1'765'000'000s) {
    db.open("student-1");
    store.registerOperations(table);
    store.onQueued.add([this] { ++drains; });
  }

  void addQuestion(const std::string& id, const std::string& subject, json topic = nullptr,
                   json year = nullptr, json difficulty = nullptr, json content = nullptr) {
    // Content given as a string is stored as it stands, which lets a test put invalid JSON in the
    // bank; other values are dumped to JSON text, and null gets a small valid default.
    if (content.is_null()) content = {{"b", "Question " + id}, {"o", {"A", "B"}}, {"a", 0}};
    db.run("INSERT INTO questions (id, subject, topic, year, difficulty, c) VALUES (?,?,?,?,?,?)",
           {id, subject, topic, year, difficulty,
            content.is_string() ? content : json(content.dump())});
  }

  // Ids are the prefix plus an index from 0, so ("ph", ..., 3) adds ph0, ph1 and ph2. Year and
  // difficulty are not set.
  void addQuestions(const std::string& prefix, const std::string& subject, int count,
                    json topic = nullptr) {
    std::vector<store::SetEntry> rows;
    for (int i = 0; i < count; ++i) {
      rows.push_back({"INSERT INTO questions (id, subject, topic, c) VALUES (?,?,?,?)",
                      {prefix + std::to_string(i), subject, topic, R"({"b":"x"})"}});
    }
    db.runSet(rows);
  }

  // `correct` answers out of `total` for one question.
  void answer(const std::string& id, const std::string& subject, int correct, int total) {
    // The right answers are written first: 1 out of 3 gives the rows 1, 0, 0.
    for (int i = 0; i < total; ++i) {
      db.run(
          "INSERT INTO attempts (question_id, subject, correct, session_id, study_date, "
          "created_at) VALUES (?, ?, ?, 's', '2026-12-01', '2026-12-01T10:00:00.000Z')",
          {id, subject, i < correct ? 1 : 0});
    }
  }

  static std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    for (const auto& q : list) out.push_back(q["id"].get<std::string>());
    return out;
  }

  // Goes through the registered operation, so the argument handling in registerOperations is
  // tested too, which a direct call on the store would skip.
  json call(const std::string& op, json args = json::object()) {
    return StoreHarness::call("questions", op, std::move(args));
  }

  // The StoreHarness base is built before this member, so db, notifier and outbox exist by the
  // time the store takes references to them.
  QuestionStore store{{db, notifier, outbox}};
  int drains = 0;
};

// Five questions are unseen, and three have different shares of right answers: 0 of 2, 1 of 3 and
// 1 of 1. The question on another topic must not turn up at all.
TEST_F(QuestionStoreTest, PracticeTakesUnseenQuestionsFirstThenTheWeakest) {
  for (int i = 0; i < 5; ++i) addQuestion("new" + std::to_string(i), "physics", "optics");
  addQuestion("right", "physics", "optics");
  addQuestion("wrong", "physics", "optics");
  addQuestion("third", "physics", "optics");
  addQuestion("other-topic", "physics", "waves-sound");
  answer("right", "physics", 1, 1);
  answer("wrong", "physics", 0, 2);
  answer("third", "physics", 1, 3);

  const std::set<std::string> unseen{"new0", "new1", "new2", "new3", "new4"};
  // Collects the order of the unseen five in each run. Five questions have 120 orders, so if these
  // are equally likely, thirty identical runs are practically impossible.
  std::set<std::vector<std::string>> orders;
  for (int run = 0; run < 30; ++run) {
    auto got = ids(store.selectPractice(
        {{"subject", "physics"}, {"topic", "optics"}, {"limit", 6}})["questions"]);
    ASSERT_EQ(got.size(), 6u);
    // Compared as a set, because the order among unseen questions may vary from run to run.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.begin() + 5), unseen);
    // The limit of 6 leaves one place after the unseen five, and it goes to the question never
    // answered rightly.
    EXPECT_EQ(got[5], "wrong");
    orders.emplace(got.begin(), got.begin() + 5);
  }
  EXPECT_GT(orders.size(), 1u) << "unseen questions always came in the same order";

  auto all = ids(store.selectPractice(
      {{"subject", "physics"}, {"topic", "optics"}, {"limit", 20}})["questions"]);
  // A limit above the supply returns all there is: eight optics questions, with the answered ones
  // last, by rising share of right answers.
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.end()),
            (std::vector<std::string>{"wrong", "third", "right"}));
}

// The supplies sit around the limits on purpose of the counts below: English 70 against 60,
// physics 10, chemistry 45 and biology 40 against 40.
TEST_F(QuestionStoreTest, MockSitsEnglishFirstAndShortSubjectsGiveWhatTheyHave) {
  addQuestions("en", "english", 70);
  addQuestions("ph", "physics", 10);
  addQuestions("ch", "chemistry", 45);
  addQuestions("bi", "biology", 40);
  addQuestions("ec", "economics", 5);
  // Twenty English questions already answered, all correctly: a mock still
  // prefers the fifty it has never shown.
  for (int i = 0; i < 20; ++i) answer("en" + std::to_string(i), "english", 1, 1);

  // English is second in this list and still has to come first; economics has questions but isn't
  // asked for.
  auto questions = store.selectMock({"physics", "english", "chemistry", "biology"})["questions"];
  std::vector<std::string> subjects;
  for (const auto& q : questions) subjects.push_back(q["subject"].get<std::string>());
  // The total is 60 + 10 + 40 + 40 = 150. Physics gives its ten, and no other subject fills the
  // thirty places it leaves.
  std::vector<std::string> expected(60, "english");
  expected.insert(expected.end(), 10, "physics");
  expected.insert(expected.end(), 40, "chemistry");
  expected.insert(expected.end(), 40, "biology");
  EXPECT_EQ(subjects, expected);

  std::set<std::string> english;
  for (int i = 0; i < 60; ++i) english.insert(questions[i]["id"].get<std::string>());
  // en20 to en69 are the fifty without an answer, so all of them must be among the sixty; the
  // other ten places go to questions already answered.
  for (int i = 20; i < 70; ++i) EXPECT_TRUE(english.contains("en" + std::to_string(i))) << i;
  const auto all = ids(questions);
  // As many distinct ids as questions means that none appears twice.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());

  // English comes even when the list lacks it.
  auto withoutEnglish = store.selectMock({"economics"})["questions"];
  // Sixty English questions and the five of economics make 65, so index 64 is the last one.
  ASSERT_EQ(withoutEnglish.size(), 65u);
  EXPECT_EQ(withoutEnglish[0]["subject"], "english");
  EXPECT_EQ(withoutEnglish[64]["subject"], "economics");
}

// Optics is asked for twice but counts once: 8 of its 12 questions plus the 3 on algebra make 11.
// If the repeated pair were kept, physics would exceed 8. Genetics is in the bank but not in the
// list.
TEST_F(QuestionStoreTest, WeakAreaDrillTakesEightPerTopicShuffled) {
  addQuestions("opt", "physics", 12, "optics");
  addQuestions("alg", "mathematics", 3, "algebra");
  addQuestions("gen", "biology", 9, "genetics-heredity");
  auto questions = store.selectWeakAreaDrill(
      json::array({{{"subject", "physics"}, {"topic", "optics"}},
                   {{"subject", "mathematics"}, {"topic", "algebra"}},
                   {{"subject", "physics"}, {"topic", "optics"}}}))["questions"];
  ASSERT_EQ(questions.size(), 11u);
  int physics = 0;
  for (const auto& q : questions) physics += q["subject"] == "physics";
  EXPECT_EQ(physics, 8);
}

// The bank holds optics questions in physics and nothing else, so each case below misses it in a
// different way. All share the code "EMPTY" and differ only in the message.
TEST_F(QuestionStoreTest, EmptySelectionsFailWithTheirOwnMessage) {
  addQuestions("ph", "physics", 3, "optics");
  struct Case {
    std::string what;
    std::function<json()> select;
    std::string message;
  };
  const Case cases[] = {
      {"practice on a topic without questions",
       [&] {
         return store.selectPractice(
             {{"subject", "physics"}, {"topic", "magnetism"}, {"limit", 20}});
       },
       "No questions match those filters yet."},
      {"practice on a subject without questions",
       [&] {
         return store.selectPractice({{"subject", "english"}, {"limit", 20}});
       },
       "No questions match those filters yet."},
      {"mock before the bank is in",
       [&] {
         // The mock adds English to these two, and it has no questions either; with any English in
         // the bank this case would succeed.
         return store.selectMock({"chemistry", "biology"});
       },
       "Your questions are still downloading. Try again in a moment."},
      {"drill on a topic without questions",
       [&] {
         return store.selectWeakAreaDrill(
             json::array({{{"subject", "physics"}, {"topic", "waves-sound"}}}));
       },
       "No questions found for those topics."},
      {"drill without topics", [&] { return store.selectWeakAreaDrill(json::array()); },
       "No questions found for those topics."},
  };
  for (const auto& c : cases) {
    try {
      c.select();
      // ADD_FAILURE records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << c.what << " found questions";
    } catch (const runtime::NoQuestionsError& e) {
      // These checks must stay inside the handler, because std::current_exception() returns null
      // once no exception is being handled.
      EXPECT_EQ(e.code(), "EMPTY");
      EXPECT_EQ(e.what(), c.message) << c.what;
      // What the page receives.
      EXPECT_EQ(json::parse(runtime::encodeError(std::current_exception())),
                (json{{"name", "NoQuestionsError"}, {"code", "EMPTY"}, {"message", c.message}}));
    }
  }
  // The practice rule (its default and cap) is the exam store's: a selection
  // without a limit is a caller's mistake, not a second default.
  EXPECT_THROW(store.selectPractice({{"subject", "physics"}}), std::invalid_argument);
}

// Six rows, five of them in mathematics. Question e shares its topic, year and difficulty with a,
// so a filter that lost its subject would count one too many.
TEST_F(QuestionStoreTest, FiltersNarrowByEachMemberAndIgnoreEmptyOnes) {
  addQuestion("a", "mathematics", "algebra", 2019, "easy");
  addQuestion("b", "mathematics", "algebra", 2020, "hard");
  addQuestion("c", "mathematics", "calculus", 2019, "hard");
  addQuestion("d", "mathematics", nullptr, nullptr, nullptr);
  addQuestion("e", "physics", "algebra", 2019, "easy");
  // Values that look like SQL are data: they match only themselves.
  addQuestion("f", "mathematics", "x' OR '1'='1", 1999, "easy");
  struct Case {
    json filter;
    std::int64_t count;
  };
  // The 5 stands for a, b, c, d and f. A year given as text works like a number and finds a and c;
  // a topics list matches any of its members, here a, b and c. Year 0, an empty topic, a null
  // difficulty and an empty topics list narrow nothing.
  const Case cases[] = {
      {{{"subject", "mathematics"}}, 5},
      {{{"subject", "mathematics"}, {"topic", "algebra"}}, 2},
      {{{"subject", "mathematics"}, {"topic", "algebra"}, {"year", 2019}}, 1},
      {{{"subject", "mathematics"}, {"year", "2019"}}, 2},
      {{{"subject", "mathematics"}, {"year", 0}, {"topic", ""}, {"difficulty", nullptr}}, 5},
      {{{"subject", "mathematics"}, {"topics", {"algebra", "calculus"}}}, 3},
      {{{"subject", "mathematics"}, {"topics", json::array()}}, 5},
      {{{"subject", "mathematics"}, {"difficulty", "hard"}}, 2},
      {{{"subject", "mathematics"}, {"topic", "x' OR '1'='1"}}, 1},
      {{{"subject", "mathematics"}, {"topic", "algebra' OR 1=1 --"}}, 0},
      {{{"subject", "mathematics' OR subject <> '"}}, 0},
      {{{"subject", "mathematics"}, {"topics", {"') OR 1=1 --", "calculus"}}}, 1},
      {{{"subject", "mathematics"}, {"difficulty", "easy\"; DROP TABLE questions; --"}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(call("count", c.filter), c.count) << c.filter.dump();
  // All six rows are still there after the filters holding SQL text, DROP TABLE included.
  EXPECT_EQ(db.get("SELECT COUNT(*) AS n FROM questions")["n"], 6);

  // The subject is required, and a year that is text but not a number is an error, not a filter to
  // ignore as the empty values above are.
  EXPECT_THROW(call("count", {{"topic", "algebra"}}), std::invalid_argument);
  EXPECT_THROW(call("count", {{"subject", "mathematics"}, {"year", "20x9"}}),
               std::invalid_argument);

  // A selection reads its filter as count does: b is the only algebra question from 2020.
  auto picked = ids(store.selectPractice({{"subject", "mathematics"},
                                          {"topic", "algebra"},
                                          {"year", 2020},
                                          {"limit", 20}})["questions"]);
  EXPECT_EQ(picked, std::vector<std::string>{"b"});
}

// The ids are asked for from q949 down to q0, the reverse of the order they were inserted in, so
// returning rows in insertion order would fail.
TEST_F(QuestionStoreTest, LoadQuestionsKeepsTheGivenOrderAndDropsRemovedIds) {
  addQuestions("q", "english", 950);
  std::vector<std::string> wanted;
  for (int i = 949; i >= 0; --i) {
    wanted.push_back("q" + std::to_string(i));
    // Two ids that were never in the bank, placed amid the real ones to show that a gap doesn't
    // shift the rest.
    if (i == 500 || i == 3) wanted.push_back("removed-" + std::to_string(i));
  }
  db.run("DELETE FROM questions WHERE id IN ('q10', 'q700')");
  std::vector<std::string> expected;
  for (const auto& id : wanted) {
    // Of 952 wanted ids, the two unknown and the two deleted ones drop out, which leaves 948.
    if (id.starts_with("q") && id != "q10" && id != "q700") expected.push_back(id);
  }
  EXPECT_EQ(ids(store.loadQuestions(wanted)), expected);
  EXPECT_EQ(store.loadQuestions({}), json::array());
  // A repeated id gives a repeated row, so the result follows the list and not the set of its ids.
  EXPECT_EQ(fetchQuestionsByIds(db, {"q5", "q4", "q5"}).size(), 3u);
}

// Question d has neither topic nor year and shows up in neither list; e belongs to another
// subject.
TEST_F(QuestionStoreTest, TopicsAndYearsOfASubject) {
  addQuestion("a", "biology", "genetics-heredity", 2018);
  addQuestion("b", "biology", "ecology", 2021);
  addQuestion("c", "biology", "ecology", 2018);
  addQuestion("d", "biology", nullptr, nullptr);
  addQuestion("e", "chemistry", "gases", 2024);
  EXPECT_EQ(
      call("topics", {{"subject", "biology"}}),
      (json{{{"topic", "ecology"}, {"count", 2}}, {{"topic", "genetics-heredity"}, {"count", 1}}}));
  // 2018 occurs twice in biology but is listed once, with the newest year first. A subject without
  // questions gives an empty array, not an error.
  EXPECT_EQ(store.years("biology"), (json{2021, 2018}));
  EXPECT_EQ(store.years("physics"), json::array());
}

TEST_F(QuestionStoreTest, CountsFollowTheBankAndSurviveAClosedDatabase) {
  addQuestions("en", "english", 3);
  addQuestions("ph", "physics", 2);
  call("refreshStats");
  const json filled{{"questionCounts", {{"english", 3}, {"physics", 2}}},
                    {"totalQuestions", 5},
                    {"hasQuestions", true},
                    {"isWarming", false}};
  EXPECT_EQ(table.snapshot("questions"), filled);
  // The refresh also has to send the page an event that carries the whole snapshot, not just what
  // changed.
  EXPECT_EQ(events.back(), (json{{"target", "questions"}, {"state", filled}}));

  // With the database closed, a refresh must leave the counts alone and not replace them with
  // zeros.
  db.close();
  call("refreshStats");
  EXPECT_EQ(store.snapshot(), filled);

  // Resets the store through the function it registered with the table. hasQuestions turns false
  // because it is worked out from the counts.
  table.resetStores();
  EXPECT_EQ(store.snapshot()["questionCounts"], json::object());
  EXPECT_EQ(store.snapshot()["hasQuestions"], false);
}

// Three reports concern two questions. Both reports on q-17 share the key "flag:q-17", so the
// later one takes the place of the first.
TEST_F(QuestionStoreTest, ReportingTwiceLeavesOneItemWithTheLaterReport) {
  call("flagQuestion", {{"questionId", "q-17"}, {"reason", "typo"}});
  call("flagQuestion",
       {{"questionId", "q-17"}, {"reason", "wrong-answer"}, {"note", "B is right"}});
  // An explicit null note is accepted like a missing one and reaches the payload as null.
  call("flagQuestion", {{"questionId", "q-18"}, {"reason", "bad-image"}, {"note", nullptr}});
  auto rows = db.all("SELECT id, type, payload FROM outbox ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], "flag:q-17");
  EXPECT_EQ(rows[0]["type"], "flag");
  EXPECT_EQ(json::parse(rows[0]["payload"].get<std::string>()),
            (json{{"question_id", "q-17"}, {"reason", "wrong-answer"}, {"note", "B is right"}}));
  EXPECT_EQ(json::parse(rows[1]["payload"].get<std::string>())["note"], nullptr);
  // The hook fires for each accepted report, including the one that replaced an earlier item.
  EXPECT_EQ(drains, 3);

  EXPECT_THROW(call("flagQuestion", {{"questionId", "q-1"}, {"reason", "boring"}}),
               std::invalid_argument);
  // The refused reason must not have added a row.
  EXPECT_EQ(db.get("SELECT COUNT(*) AS n FROM outbox")["n"], 2);
}

// The row has no content yet; each case adds its own. Id and year come from the row's columns, so
// they must hold whatever the content is.
TEST(DecodeQuestion, BuildsTheRecordWithItsFallbacks) {
  const json row{{"id", "q1"},
                 {"subject", "physics"},
                 {"topic", "optics"},
                 {"year", 2020},
                 {"difficulty", "easy"}};
  struct Case {
    std::string name;
    json content;
    json expected;  // members of the record to compare
  };
  // The correct index is -1 unless the answer is a whole number: "1" and 1.5 fall back, while 2.0
  // becomes 2. Only an image path with a single leading slash gets the local server's address in
  // front; full and protocol-relative addresses pass unchanged. Content that isn't an object is
  // treated like an empty one.
  const Case cases[] = {
      {"full",
       {{"b", "Why?"},
        {"p", "Passage"},
        {"o", {"A", "B"}},
        {"a", 1},
        {"e", "Because"},
        {"i", "/images/x.png"}},
       {{"body", "Why?"},
        {"passage", "Passage"},
        {"options", {"A", "B"}},
        {"correctIndex", 1},
        {"explanation", "Because"},
        {"imagePath", "http://127.0.0.1:8787/images/x.png"}}},
      {"empty",
       json::object(),
       {{"body", ""},
        {"passage", nullptr},
        {"options", json::array()},
        {"correctIndex", -1},
        {"explanation", nullptr},
        {"imagePath", nullptr}}},
      {"answer as text", {{"a", "1"}}, {{"correctIndex", -1}}},
      {"fractional answer", {{"a", 1.5}}, {{"correctIndex", -1}}},
      {"whole float answer", {{"a", 2.0}}, {{"correctIndex", 2}}},
      {"options not a list", {{"o", "A,B"}}, {{"options", json::array()}}},
      {"svg wins over image",
       {{"s", "<svg/>"}, {"i", "/images/x.png"}},
       {{"imagePath", "data:image/svg+xml;charset=utf-8,%3Csvg%2F%3E"}}},
      {"content not an object", json::array({1, 2}), {{"body", ""}, {"correctIndex", -1}}},
      {"image on another origin",
       {{"i", "https://cdn.example/x.png"}},
       {{"imagePath", "https://cdn.example/x.png"}}},
      {"protocol-relative image",
       {{"i", "//cdn.example/x.png"}},
       {{"imagePath", "//cdn.example/x.png"}}},
  };
  for (const auto& c : cases) {
    json r = row;
    // The content goes in as JSON text, the form addQuestion stores, so decodeQuestion has to
    // parse it.
    r["c"] = c.content.dump();
    const json record = decodeQuestion(r);
    // Only the members a case names are compared, so a short case checks just its own fallback.
    for (const auto& [key, value] : c.expected.items())
      EXPECT_EQ(record[key], value) << c.name << " " << key;
    EXPECT_EQ(record["id"], "q1");
    EXPECT_EQ(record["year"], 2020);
  }
}

TEST(DecodeQuestion, EncodesSvgAsADataAddress) {
  // Encoding works byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9. Letters, digits and the
  // marks ~*()!-_.' stay as they are, the same set that JavaScript's encodeURIComponent keeps.
  EXPECT_EQ(svgDataAddress("<svg a='1'>\xC3\xA9 ~*()!-_.</svg>\n#%&+"),
            "data:image/svg+xml;charset=utf-8,"
            "%3Csvg%20a%3D'1'%3E%C3%A9%20~*()!-_.%3C%2Fsvg%3E%0A%23%25%26%2B");
}

// Unlike a removed id, which is skipped, one unreadable question makes the whole call throw. The
// good one loads when asked for alone, so the error comes from the bad row.
TEST_F(QuestionStoreTest, ContentThatIsNotJsonFailsTheWholeList) {
  addQuestion("good", "physics", nullptr, nullptr, nullptr, json(R"({"b":"ok"})"));
  addQuestion("bad", "physics", nullptr, nullptr, nullptr, json("{not json"));
  EXPECT_EQ(store.loadQuestions({"good"})[0]["body"], "ok");
  EXPECT_THROW(store.loadQuestions({"good", "bad"}), json::parse_error);
}

}  // namespace
}  // namespace kestrel::bank
