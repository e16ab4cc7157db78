// The word store on a real student database: finishing a drill (schedules,
// drill row and outbox item in one transaction), the lists the screens read,
// and, against the real dev server, the feed download, the student's words
// and the delivery of a drill whose XP must count once.
#include "core/words/words_store.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/progress/progress_store.h"
#include "core/progress/study_date.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"
#include "core/store/database.h"
#include "core/testing/bank_rig.h"
#include "core/testing/devserver_process.h"
#include "core/testing/every_table.h"
#include "core/testing/manual_timers.h"
#include "core/testing/store_harness.h"
#include "core/testing/test_clock.h"
#include "core/testing/test_support.h"
#include "core/words/word_rules.h"

namespace kestrel::words {
namespace {

using namespace std::chrono_literals;

// 2026-12-15T08:00:00Z; the local zone is UTC+1 (Lagos).
const auto kStart = runtime::Clock::TimePoint{} + 1'797'321'600s;
// The study date that falls out of kStart: 08:00 UTC plus one hour is 09:00 local, still the 15th
// in both zones. The due dates, streaks and day lists expected below are literals counted from
// this date, so moving kStart means moving them too.
const char* kToday = "2026-12-15";

// The word store and the stores it stands on, over one student's database.
struct WordRig : testing::StoreHarness {
  // The base class and the member stores are built before this body runs, so the stores are
  // constructed first and the student's database is opened afterwards. Operations are registered
  // here so that a test can also go through the command table, as the page does.
  WordRig(const std::string& apiBase, runtime::Clock::TimePoint now, std::chrono::seconds offset)
      : StoreHarness(now, offset, options(apiBase)) {
    db.open("student-1");
    words.onQueued.add([this] { ++queued; });
    words.registerOperations(table);
  }

  // Static because the constructor calls it for the base class's arguments, before any member of
  // the rig exists.
  static net::ApiClientOptions options(const std::string& base) {
    net::ApiClientOptions o;
    o.baseUrl = base;
    return o;
  }

  // Runs the coroutine on the rig's own io context, the one whose executor the word store was
  // given, and hands back its result. It also works for awaitable<void>, since returning a void
  // expression is allowed in a template.
  template <class T>
  T drive(boost::asio::awaitable<T> work) {
    return testing::drive(io, std::move(work));
  }

  // The query must name its count "n", since that is the only column read.
  long long count(const std::string& sql, const json& values = json::array()) {
    return db.get(sql, values)["n"].get<long long>();
  }

  // Seeds a word record and its schedule directly, bypassing finish, so a test can start from any
  // box and due date. Without a drill date the column is NULL, a word tied to no day. The answer
  // counts and learned_on are the same for every word seeded here, so tests that order by those
  // need their own rows.
  void schedule(const std::string& id, int box, const std::string& due,
                const std::optional<std::string>& drillDate = {}) {
    db.run("INSERT OR REPLACE INTO words (id, word, drill_date, data) VALUES (?, ?, ?, ?)",
           {id, "word-" + id, drillDate ? json(*drillDate) : json(),
            json{{"id", id}, {"word", "word-" + id}, {"pos", "noun"}, {"meaning", "m"}}.dump()});
    db.run(
        "INSERT OR REPLACE INTO word_progress (word_id, box, due_on, correct, wrong, learned_on) "
        "VALUES (?, ?, ?, 1, 0, '2026-12-01')",
        {id, box, due});
  }

  // Stands for the account's progress as the server last reported it. It stays null until a test
  // assigns it, and the progress store reads it through the lambda, so a later assignment is seen
  // without rebuilding the store.
  json serverProgress;
  progress::ProgressStore progress{
      {db, notifier, clock, [this] { return serverProgress; }, app::progressSources(db)}};
  // Declared after progress because it is handed a reference to it: members are built in this
  // order and destroyed in reverse, so the progress store outlives the word store.
  WordsStore words{{io.get_executor(), notifier, clock, db, api, outbox, progress}};
  int queued = 0;
};

// The clock starts at a fixed instant and offset, which lets the tests compare whole dates and
// timestamps as text. The framework builds a new fixture, and so a new rig, for each test.
class WordsStoreLocal : public ::testing::Test {
 protected:
  // Nothing listens on port 9: the tests here never reach a server.
  WordRig rig{"http://127.0.0.1:9/api", kStart, 1h};
};

// Covers four kinds of answer at once: an unseen word right and wrong, a word in a middle box, and
// one already in the top box. The 8 of 10 is passed apart from the four word results, and it is
// these counts that reach the drill row and the payload.
TEST_F(WordsStoreLocal, FinishMovesBoxesRecordsTheDrillAndQueuesOneItem) {
  rig.schedule("w3", 3, "2026-12-15");
  rig.schedule("w6", 6, "2026-12-10");
  const FinishResult r = rig.words.finish(
      kToday, {{"new-right", true}, {"new-wrong", false}, {"w3", true}, {"w6", true}}, 8, 10);
  EXPECT_EQ(r.xp, 44);
  EXPECT_EQ(r.streak, 1);
  EXPECT_EQ(r.dueTomorrow, 1);  // the word answered wrong

  struct Row {
    const char* id;
    int box;
    const char* due;
  };
  // A right answer moves a word up one box, with an unseen word landing in box 2 and box 6 staying
  // at 6; the wrong one lands in box 1. The due dates here double with each box: box 1 is 1 day
  // on, box 2 is 2, box 4 is 8 and box 6 is 32, which takes 15 December to 16 January.
  for (const Row& row : {Row{"new-right", 2, "2026-12-17"}, Row{"new-wrong", 1, "2026-12-16"},
                         Row{"w3", 4, "2026-12-23"}, Row{"w6", 6, "2027-01-16"}}) {
    const json p = rig.db.get("SELECT * FROM word_progress WHERE word_id = ?", {row.id});
    EXPECT_EQ(p["box"], row.box) << row.id;
    EXPECT_EQ(p["due_on"], row.due) << row.id;
    EXPECT_EQ(p["updated_at"], "2026-12-15T08:00:00.000Z");
  }
  const json drill = rig.db.get("SELECT * FROM word_drills WHERE date = ?", {kToday});
  EXPECT_EQ(drill["status"], "done");
  EXPECT_EQ(drill["correct"], 8);
  EXPECT_EQ(drill["total"], 10);
  EXPECT_EQ(drill["xp"], 44);
  EXPECT_EQ(drill["study_date"], kToday);
  EXPECT_EQ(drill["completed_at"], "2026-12-15T08:00:00.000Z");
  EXPECT_EQ(drill["synced"], 0);

  const json items = rig.db.all("SELECT * FROM outbox");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["type"], "words");
  const json payload = json::parse(items[0]["payload"].get<std::string>());
  // The payload carries the same id as its outbox row, so the item the server receives can be
  // matched to the one queued here.
  EXPECT_EQ(payload["id"], items[0]["id"]);
  EXPECT_EQ(payload["drill_date"], kToday);
  EXPECT_EQ(payload["study_date"], kToday);
  EXPECT_EQ(payload["correct"], 8);
  EXPECT_EQ(payload["total"], 10);
  // The array order is part of the comparison. It follows the std::map of results, which sorts by
  // word id, so the order in which the caller listed the answers does not matter.
  EXPECT_EQ(payload["results"], json::parse(R"([{"w":"new-right","c":true},
      {"w":"new-wrong","c":false},{"w":"w3","c":true},{"w":"w6","c":true}])"));
  EXPECT_EQ(rig.queued, 1);
  // The drill's XP joins the unsent XP at once, and the day is done.
  EXPECT_EQ(rig.progress.unsentXp(), 44);
  EXPECT_EQ(rig.words.todayStatus(), "none");  // no feed: no words for today
  EXPECT_TRUE(rig.words.isDone(kToday));
  // Counts scheduled words, so the one answered wrong is included: two rows were seeded and two
  // were created by the finish.
  EXPECT_EQ(rig.words.learnedCount(), 4);
}

// A day can be done because of a local drill row or because the stored feed lists it as completed.
// In either case, and for a review with no date, the finish still moves the boxes and queues an
// item but earns nothing and leaves the first drill row as it was.
TEST_F(WordsStoreLocal, OnlyTheFirstFinishOfAnUndoneDayEarnsXp) {
  // The server already counts yesterday's drill (its stored feed says so).
  rig.db.setMeta(
      kFeedMetaKey,
      {{"completed",
        {{{"date", "2026-12-14"}, {"study_date", "2026-12-14"}, {"correct", 5}, {"total", 10}}}}});
  // Brings the stored feed into memory without a download. Without this step the store would not
  // know that the 14th is already completed.
  rig.drive(rig.words.load(false));
  ASSERT_EQ(rig.words.finish(kToday, {{"a", true}}, 8, 10).xp, 44);

  struct Case {
    const char* what;
    std::optional<std::string> date;
  };
  for (const Case& c :
       {Case{"today again", std::string(kToday)}, Case{"a review drill", std::nullopt},
        Case{"a day the server counted", std::string("2026-12-14")}}) {
    SCOPED_TRACE(c.what);
    const auto before = rig.count("SELECT COUNT(*) AS n FROM outbox");
    const FinishResult r = rig.words.finish(c.date, {{"a", true}}, 10, 10);
    EXPECT_EQ(r.xp, 0);
    // Two study days in a row: the 14th from the feed's completed list and the 15th from the local
    // drill. Repeats on the 15th add no further day.
    EXPECT_EQ(r.streak, 2);
    EXPECT_EQ(rig.count("SELECT COUNT(*) AS n FROM word_drills"), 1);
    EXPECT_EQ(rig.db.get("SELECT xp FROM word_drills")["xp"], 44);
    EXPECT_EQ(rig.count("SELECT COUNT(*) AS n FROM outbox"), before + 1);
    const json newest = rig.db.get("SELECT payload FROM outbox ORDER BY rowid DESC LIMIT 1");
    // A repeat is sent with a null drill date, even when the caller named a day, so the word
    // results still travel but the item claims no day.
    EXPECT_TRUE(json::parse(newest["payload"].get<std::string>())["drill_date"].is_null());
  }
  // The schedule still moved each time: right four times, box 5.
  EXPECT_EQ(rig.db.get("SELECT box FROM word_progress WHERE word_id = 'a'")["box"], 5);
  EXPECT_EQ(rig.progress.unsentXp(), 44);
}

TEST_F(WordsStoreLocal, AFailedFinishWritesNothing) {
  rig.schedule("w3", 3, "2026-12-15");
  // The outbox write is the last of the transaction; failing it must undo the rest.
  rig.db.run(
      "CREATE TRIGGER no_outbox BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'disk full'); "
      "END");
  // The exception must reach the caller. The two words cover both kinds of undo: w3 has an
  // existing row whose box must return to 3, and "new" would add a row that must disappear.
  EXPECT_ANY_THROW(rig.words.finish(kToday, {{"w3", true}, {"new", true}}, 2, 2));
  EXPECT_EQ(rig.db.get("SELECT box FROM word_progress WHERE word_id = 'w3'")["box"], 3);
  EXPECT_EQ(rig.count("SELECT COUNT(*) AS n FROM word_progress"), 1);
  EXPECT_EQ(rig.count("SELECT COUNT(*) AS n FROM word_drills"), 0);
  // Listeners must not hear of an item that was rolled back, and the day must not look done in
  // memory either: both happen only once the transaction has succeeded.
  EXPECT_EQ(rig.queued, 0);
  EXPECT_FALSE(rig.words.isDone(kToday));
}

// Due words come first, by due date and then by box: due-early leads in box 4 because its date is
// oldest, and the two words due on the 15th follow with box 1 before box 3. The other places go to
// words not yet due, lowest box first.
TEST_F(WordsStoreLocal, PracticeSetTakesDueWordsThenLowestBoxes) {
  rig.schedule("due-late", 3, "2026-12-15");
  rig.schedule("due-early", 4, "2026-12-01");
  rig.schedule("due-box1", 1, "2026-12-15");
  const int boxes[] = {6, 5, 1, 2, 4, 3, 2, 6, 1};
  for (int i = 0; i < 9; ++i) rig.schedule("later-" + std::to_string(i), boxes[i], "2026-12-20");
  rig.drive(rig.words.load(false));
  EXPECT_EQ(rig.words.dueCount(), 3);

  const json set = rig.words.practiceSet(10);
  ASSERT_EQ(set.size(), 10u);
  EXPECT_EQ(set[0]["id"], "due-early");
  EXPECT_EQ(set[1]["id"], "due-box1");
  EXPECT_EQ(set[2]["id"], "due-late");
  std::vector<int> rest;
  for (std::size_t i = 3; i < set.size(); ++i) rest.push_back(set[i]["box"].get<int>());
  // Seven places remain after the three due words. The nine later boxes sort to 1, 1, 2, 2, 3, 4,
  // 5, 6, 6, so both words in box 6 are left out.
  EXPECT_EQ(rest, (std::vector<int>{1, 1, 2, 2, 3, 4, 5}));
}

// The exclusion looks at the day a word was drilled, not the day it is due. The undated word
// matters here: in SQL a plain "not equal" against NULL is not true, so a simple comparison would
// drop it along with today's word.
TEST_F(WordsStoreLocal, DueWordsLeaveOutTheExcludedDay) {
  rig.schedule("today-word", 1, "2026-12-15", std::string(kToday));
  rig.schedule("older-word", 1, "2026-12-14", std::string("2026-12-10"));
  rig.schedule("undated", 2, "2026-12-15");
  rig.drive(rig.words.load(false));
  std::vector<std::string> ids;
  for (const auto& w : rig.words.dueWords(5, std::string(kToday))) ids.push_back(w["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"older-word", "undated"}));
  EXPECT_EQ(rig.words.dueWords(5).size(), 3u);
  EXPECT_EQ(rig.words.dueWords(1).size(), 1u);
}

// The list is ordered by learned_on, newest first, and holds only words that have a schedule. The
// quotes and the accented letter check that records survive being joined into JSON text, and one
// unreadable record must not spoil the rest of the list.
TEST_F(WordsStoreLocal, MyWordsIsEveryScheduledRecordWithItsScheduleAndLevel) {
  const json rich = {{"id", "rich"},
                     {"word", "zeal"},
                     {"pos", "noun"},
                     {"meaning", "great energy \"and\" ésprit"},
                     {"synonyms", {"fervour", "passion"}},
                     {"antonyms", {"apathy"}},
                     {"examples", {"Her zeal won the day."}},
                     {"say", "ZEEL"}};
  rig.db.run("INSERT INTO words (id, word, drill_date, data) VALUES ('rich', 'zeal', NULL, ?)",
             {rich.dump()});
  rig.db.run(
      "INSERT INTO word_progress (word_id, box, due_on, correct, wrong, learned_on) VALUES "
      "('rich', 6, '2027-01-10', 7, 2, '2026-12-10')");
  rig.schedule("plain", 2, "2026-12-16");  // learned 2026-12-01, so listed after zeal
  // A record spoilt on disk still lists its schedule, as an otherwise empty word.
  rig.db.run(
      "INSERT INTO words (id, word, drill_date, data) VALUES ('spoilt', 'x', NULL, '{oops')");
  rig.db.run(
      "INSERT INTO word_progress (word_id, box, due_on, correct, wrong, learned_on) VALUES "
      "('spoilt', 1, '2026-12-15', 0, 1, '2026-11-30')");
  rig.db.run("INSERT INTO words (id, word, drill_date, data) VALUES ('unscheduled', 'u', NULL, ?)",
             {json{{"id", "unscheduled"}, {"word", "u"}}.dump()});

  json expected = json::array();
  json zeal = rich;
  zeal.update(json{{"box", 6},
                   {"due_on", "2027-01-10"},
                   {"correct", 7},
                   {"wrong", 2},
                   {"learned_on", "2026-12-10"},
                   {"mastery", masteryLevel(6)}});
  expected.push_back(zeal);
  expected.push_back(json{{"id", "plain"},
                          {"word", "word-plain"},
                          {"pos", "noun"},
                          {"meaning", "m"},
                          {"box", 2},
                          {"due_on", "2026-12-16"},
                          {"correct", 1},
                          {"wrong", 0},
                          {"learned_on", "2026-12-01"},
                          {"mastery", masteryLevel(2)}});
  expected.push_back(json{{"box", 1},
                          {"due_on", "2026-12-15"},
                          {"correct", 0},
                          {"wrong", 1},
                          {"learned_on", "2026-11-30"},
                          {"mastery", masteryLevel(1)}});
  // Both sides are compared as parsed JSON, so the order of keys within a record is free while the
  // order of the records is not.
  EXPECT_EQ(json::parse(rig.words.myWords()), expected);

  // The op hands the page the same list, as text.
  const json reply = rig.drive(
      rig.table.run("core", {{"target", "words"}, {"op", "myWords"}, {"args", json::object()}}));
  ASSERT_TRUE(reply.is_string());
  EXPECT_EQ(json::parse(reply.get<std::string>()), expected);

  rig.db.close();
  // With the database closed the result is still a valid empty list, so the page can parse it
  // without a special case.
  EXPECT_EQ(rig.words.myWords(), "[]");
}

// The feed lists the 13th before the 14th on purpose: catch-up days must come back newest first
// whatever order the feed has.
TEST_F(WordsStoreLocal, DayGoesFromNewToLearnedToDoneAndStaysDone) {
  json feed = {{"drills",
                {{{"date", kToday}, {"words", {{{"id", "a"}, {"word", "abundant"}}}}},
                 {{"date", "2026-12-13"}, {"words", {{{"id", "b"}, {"word", "brisk"}}}}},
                 {{"date", "2026-12-14"}, {"words", {{{"id", "c"}, {"word", "candid"}}}}}}},
               {"pool", {{{"w", "ponder"}, {"pos", "verb"}}}}};
  rig.db.setMeta(kFeedMetaKey, feed);
  rig.drive(rig.words.load(false));
  EXPECT_EQ(rig.words.todayStatus(), "new");
  EXPECT_EQ(rig.words.catchUp(), (std::vector<std::string>{"2026-12-14", "2026-12-13"}));
  rig.words.markLearned(kToday);
  EXPECT_EQ(rig.words.todayStatus(), "learned");
  rig.words.finish(kToday, {{"a", true}}, 1, 1);
  EXPECT_EQ(rig.words.todayStatus(), "done");
  // Marking a finished day as learned must not take it back a step.
  rig.words.markLearned(kToday);
  EXPECT_EQ(rig.words.todayStatus(), "done");
  // 23 XP for 1 of 1, against 44 for 8 of 10 elsewhere: the reward depends on the counts passed to
  // finish.
  EXPECT_EQ(rig.words.snapshot()["results"][kToday]["xp"], 23);
  rig.words.finish("2026-12-14", {{"c", true}}, 1, 1);
  EXPECT_EQ(rig.words.catchUp(), (std::vector<std::string>{"2026-12-13"}));
  EXPECT_EQ(rig.words.pastDone(), (std::vector<std::string>{"2026-12-14"}));
  // The streak counts the days on which drills were finished, not the days they belong to.
  // Catching up on the 14th today therefore does not stretch it to two.
  EXPECT_EQ(rig.words.drillStreak(), 1);  // both finished today

  rig.words.reset();
  EXPECT_TRUE(rig.words.feed().is_null());
  EXPECT_EQ(rig.words.learnedCount(), 0);
  EXPECT_EQ(rig.words.todayStatus(), "none");
}

// Against the real dev server, on this machine's calendar (the server's too).
class WordsStoreServer : public ::testing::Test {
 protected:
  // These read the machine's clock because the dev server dates its feed by the real calendar; a
  // fixed date would leave the rig without words for today.
  static runtime::Clock::TimePoint now() { return runtime::SystemClock().now(); }
  static std::chrono::seconds offset() { return runtime::SystemClock().utcOffset(now()); }

  WordsStoreServer() { rig.api.setAuthToken(session.token); }

  std::string today() { return progress::studyDate(rig.clock); }

  // The order of these members matters: the sign-in needs a running server, and the rig needs the
  // server's address. They are destroyed in reverse, so the server is still there while the rig
  // shuts down.
  testing::DevServerProcess server;
  testing::SignedIn session = testing::signInDirect(server);
  WordRig rig{server.apiBase(), now(), offset()};
};

TEST_F(WordsStoreServer, LoadStoresTheFeedAndKeepsItThroughFailures) {
  rig.drive(rig.words.load());
  ASSERT_TRUE(rig.words.feed().is_object());
  EXPECT_EQ(rig.words.todayStatus(), "new");
  EXPECT_EQ(rig.words.todayWords().size(), 5u);
  EXPECT_EQ(rig.words.catchUp().size(), 6u);
  EXPECT_EQ(rig.db.getMeta(kFeedMetaKey), rig.words.feed());
  // Seven days of five words: today and the six catch-up days.
  EXPECT_EQ(rig.count("SELECT COUNT(*) AS n FROM words WHERE drill_date IS NOT NULL"), 35);
  EXPECT_EQ(rig.words.wordsFor(today()), rig.words.todayWords());

  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool disabled;
    bool error;
  };
  // The cases run in this order on one store, and each also checks that the state left by the one
  // before is cleared. Being offline is not reported as an error, a failing server is, and a
  // switched-off feature sets the disabled flag instead. "Back on" only means something after
  // "switched off".
  const std::vector<Case> cases = {
      {"offline", [&] { server.fault("/api/words/feed", 0, 1, true); }, false, false},
      {"server error", [&] { server.fault("/api/words/feed", 500); }, false, true},
      {"switched off",
       [&] {
         server.post("/_dev/words", {{"enabled", false}});
       },
       true, false},
      {"back on",
       [&] {
         server.post("/_dev/words", {{"enabled", true}});
       },
       false, false},
  };
  // A copy, since feed() returns a reference to the store's own value, which a refresh may
  // replace. The words are compared with what was there before the failures.
  const json feed = rig.words.feed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    rig.drive(rig.words.refresh());
    EXPECT_EQ(rig.words.disabled(), c.disabled);
    EXPECT_EQ(rig.words.snapshot()["error"].is_string(), c.error);
    EXPECT_FALSE(rig.words.loading());
    EXPECT_EQ(rig.words.todayWords(), feed["drills"][0]["words"]);
  }

  // A new store on the same database reads the stored feed: today's words offline.
  net::Outbox outbox{rig.io.get_executor(), rig.db, rig.api, rig.clock};
  // It gets an outbox of its own because constructing a word store registers the "words" kind, and
  // the rig's outbox already has it from the first store.
  WordsStore again{
      {rig.io.get_executor(), rig.notifier, rig.clock, rig.db, rig.api, outbox, rig.progress}};
  rig.drive(again.load(false));
  EXPECT_EQ(again.todayWords(), rig.words.todayWords());
}

// The server knows three words and the device one, so the download has something to add. The
// w-0002 schedule arrives in box 2, while w-0001 keeps its local box 5 even though the server also
// has a result for it.
TEST_F(WordsStoreServer, TheStudentsWordsArriveWithoutOverwritingLocalSchedules) {
  // Another device delivered a drill of three words.
  server.post("/api/words/results",
              {{"id", "6f1c2b9e-1111-4a4a-8b8b-000000000001"},
               {"drill_date", nullptr},
               {"study_date", today()},
               {"completed_at", net::isoUtcMillis(rig.clock.now())},
               {"correct", 3},
               {"total", 3},
               {"results",
                {{{"w", "w-0001"}, {"c", true}},
                 {{"w", "w-0002"}, {"c", true}},
                 {{"w", "w-0003"}, {"c", true}}}}},
              session.token);
  rig.db.run(
      "INSERT INTO word_progress (word_id, box, due_on, correct, wrong, learned_on) VALUES "
      "('w-0001', 5, '2030-01-01', 9, 0, '2026-01-01')");
  rig.drive(rig.words.load());
  EXPECT_EQ(rig.words.learnedCount(), 3);
  EXPECT_EQ(rig.db.get("SELECT box FROM word_progress WHERE word_id = 'w-0001'")["box"], 5);
  EXPECT_EQ(rig.db.get("SELECT box FROM word_progress WHERE word_id = 'w-0002'")["box"], 2);
  const json mine = json::parse(rig.words.myWords());
  ASSERT_EQ(mine.size(), 3u);
  // This includes w-0001, for which the test seeded a schedule but no word record.
  for (const auto& w : mine) EXPECT_TRUE(w["word"].is_string() && w["mastery"].is_object());
}

// Follows the 44 XP from the local drill to the server's total. Before delivery it counts as
// unsent, afterwards it is part of the server's progress, and the sum the student sees must be 44
// at both points.
TEST_F(WordsStoreServer, ADeliveredDrillsXpCountsOnce) {
  rig.drive(rig.words.load());
  const json words = rig.words.todayWords();
  std::map<std::string, bool> results;
  for (const auto& w : words) results[w["id"]] = true;
  ASSERT_EQ(rig.words.finish(today(), results, 8, 10).xp, 44);
  EXPECT_EQ(rig.progress.xp(), 44);

  net::OutboxDrainOptions options;
  // Passes the progress from the delivery's reply to the variable the progress store reads.
  // Without it the store would go on working from the old server total.
  options.onAccount = [&](const json& account) { rig.serverProgress = account["progress"]; };
  EXPECT_EQ(rig.drive(rig.outbox.drain(options)), 1);
  EXPECT_EQ(rig.db.get("SELECT synced FROM word_drills")["synced"], 1);
  // The drain changed the drill's synced mark and the server's progress outside the progress
  // store, so it is told to reread both before its totals are checked.
  rig.progress.refresh();
  rig.progress.serverProgressChanged();
  EXPECT_EQ(rig.progress.unsentXp(), 0);
  EXPECT_EQ(rig.progress.xp(), 44);
  // The server now counts the day: a fresh feed keeps it done.
  rig.drive(rig.words.refresh());
  EXPECT_EQ(rig.words.todayStatus(), "done");
  // Nothing is left to send, so the delivered drill cannot go out a second time.
  EXPECT_EQ(rig.drive(rig.outbox.drain(options)), 0);
}

}  // namespace
}  // namespace kestrel::words
