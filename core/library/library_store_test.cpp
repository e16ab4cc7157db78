// The library read from a real student database: which state the screen gets,
// how notes are grouped and ordered, which guide wins, which subjects are
// listed, which topics can be practised, and rows that cannot be read.
#include "core/library/library_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/account/user_store.h"
#include "core/bank/question_store.h"
#include "core/testing/store_harness.h"

namespace kestrel::library {
namespace {

const runtime::Clock::TimePoint kNow =
    std::chrono::sys_days{std::chrono::year{2026} / std::chrono::December / 15};

class LibraryStoreTest : public ::testing::Test, protected testing::StoreHarness {
 protected:
  LibraryStoreTest() : StoreHarness(kNow) {
    db.open("student-1");
    library.registerOperations(table);
  }

  void setSubjects(const std::vector<std::string>& subjects) {
    user.setAccount({{"user", {{"id", "student-1"}}}, {"setup", {{"subjects", subjects}}}},
                    /*persist=*/false);
  }

  void row(const std::string& id, json type, json subject, json title, const std::string& c) {
    db.run("INSERT INTO library (id, type, subject, title, c) VALUES (?, ?, ?, ?, ?)",
           {id, type, subject, title, c});
  }

  void note(const std::string& id, const std::string& subject, const std::string& title,
            json content = json::object()) {
    row(id, "note", subject, title, content.dump());
  }

  void question(const std::string& id, const std::string& subject, const std::string& topic) {
    db.run("INSERT INTO questions (id, subject, topic, c) VALUES (?, ?, ?, ?)",
           {id, subject, topic, R"({"b":"Q","o":["A","B"],"a":0})"});
  }

  json load() { return call("library", "load"); }

  // The ids of a subject's notes, in the order the screen lists them.
  static std::vector<std::string> ids(const json& result, const std::string& subject) {
    std::vector<std::string> out;
    for (const auto& n : result["notes"].value(subject, json::array())) out.push_back(n["id"]);
    return out;
  }

  account::UserStore user{account::UserDeps{notifier, db, outbox, clock}};
  bank::QuestionStore questions{bank::QuestionDeps{db, notifier, outbox}};
  LibraryStore library{LibraryDeps{db, notifier, user, questions}};
};

TEST_F(LibraryStoreTest, StaysLoadingWithoutADatabaseAndIsEmptyWithoutRows) {
  db.close();
  EXPECT_EQ(load()["status"], "loading");
  EXPECT_EQ(library.snapshot()["status"], "loading");

  db.open("student-1");
  const json empty = load();
  EXPECT_EQ(empty["status"], "empty");
  EXPECT_TRUE(empty["novel"].is_null());
  EXPECT_EQ(empty["notes"], json::object());
  EXPECT_EQ(library.snapshot(), json::parse(R"({"status":"empty","hasNovel":false,
    "noteCounts":{}})"));
}

TEST_F(LibraryStoreTest, NotesAloneAreReadyWithoutAGuideGroupedBySubjectInTitleOrder) {
  note("m2", "mathematics", "Indices");
  note("e1", "english", "Summary", {{"title", "Summary Writing"}, {"body", "Be brief."}});
  note("m1", "mathematics", "Calculus");
  note("e2", "english", "Concord");

  const json result = load();
  EXPECT_EQ(result["status"], "ready");
  EXPECT_TRUE(result["novel"].is_null());
  EXPECT_EQ(ids(result, "english"), (std::vector<std::string>{"e2", "e1"}));
  EXPECT_EQ(ids(result, "mathematics"), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(result["notes"]["english"][1]["title"], "Summary Writing");
  EXPECT_EQ(result["notes"]["english"][1]["body"], "Be brief.");
  EXPECT_EQ(library.snapshot(), json::parse(R"({"status":"ready","hasNovel":false,
    "noteCounts":{"english":2,"mathematics":2}})"));
}

TEST_F(LibraryStoreTest, TheGuideThatComesLastInSubjectThenTitleOrderWins) {
  row("novel-b", "novel", "english", "B Guide", R"({"title":"Second"})");
  row("novel-a", "novel", "english", "A Guide", R"({"title":"First"})");
  row("novel-0", "novel", nullptr, "Z Guide", R"({"title":"No subject, sorted first"})");

  const json result = load();
  EXPECT_EQ(result["status"], "ready");
  EXPECT_EQ(result["novel"]["title"], "Second");
  EXPECT_EQ(result["notes"], json::object());
  EXPECT_EQ(library.snapshot()["hasNovel"], true);
}

TEST_F(LibraryStoreTest, RowsThatCannotBeReadAreLoggedAndLeftOut) {
  note("good", "physics", "Motion", {{"body", "Kept."}});
  row("not-json", "note", "physics", "Broken", "{\"body\": ");
  row("deep", "note", "physics", "Deep", std::string(5000, '[') + std::string(5000, ']'));
  row("list", "novel", "english", "Listed", "[1, 2]");
  row("no-subject", "note", nullptr, "Orphan", R"({"body": "Nowhere to go."})");

  ::testing::internal::CaptureStderr();
  const json result = load();
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(result["status"], "ready");
  EXPECT_TRUE(result["novel"].is_null()) << "a guide that cannot be read is no guide";
  EXPECT_EQ(ids(result, "physics"), (std::vector<std::string>{"good"}));
  for (const char* id : {"not-json", "deep", "list", "no-subject"}) {
    EXPECT_NE(log.find(std::string("[library] could not open ") + id + ": "), std::string::npos)
        << log;
  }
}

TEST_F(LibraryStoreTest, OnlyUnreadableRowsLeaveTheLibraryEmpty) {
  row("bad", "note", "physics", "Broken", "not json");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load()["status"], "empty");
  ::testing::internal::GetCapturedStderr();
}

TEST_F(LibraryStoreTest, ListsEnglishFirstThenTheStudentsSubjectsOrThoseWithNotes) {
  note("c1", "chemistry", "Gases");
  note("g1", "geography", "Maps");
  struct Case {
    std::vector<std::string> chosen;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"physics", "chemistry", "biology", "english"},
       {"english", "physics", "chemistry", "biology"}},
      {{"english", "government"}, {"english", "government"}},
      {{}, {"english", "chemistry", "geography"}},
  };
  for (const auto& c : cases) {
    setSubjects(c.chosen);
    const json result = load();
    EXPECT_EQ(result["subjects"].get<std::vector<std::string>>(), c.listed);
    EXPECT_EQ(result["practiceTopics"].size(), c.listed.size());
  }
}

TEST_F(LibraryStoreTest, TopicsToPractiseFollowTheQuestionsOnTheDevice) {
  setSubjects({"english", "physics"});
  note("p1", "physics", "Motion", {{"topic", "motion-forces"}});
  question("q1", "english", "comprehension");

  json result = load();
  EXPECT_EQ(result["practiceTopics"]["english"], json({"comprehension"}));
  EXPECT_EQ(result["practiceTopics"]["physics"], json::array());
  EXPECT_EQ(result["notes"]["physics"][0]["topic"], "motion-forces");

  question("q2", "physics", "motion-forces");
  result = load();
  EXPECT_EQ(result["practiceTopics"]["physics"], json({"motion-forces"}));
}

TEST_F(LibraryStoreTest, ResetForgetsTheLastRead) {
  note("p1", "physics", "Motion");
  load();
  events.clear();
  table.resetStores();
  timers.settle();  // the state event goes out on the loop's next turn
  EXPECT_EQ(library.snapshot(), json::parse(R"({"status":"loading","hasNovel":false,
    "noteCounts":{}})"));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["target"], "library");
}

}  // namespace
}  // namespace kestrel::library
