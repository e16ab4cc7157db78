// Sign-out leaves nothing of the student behind. The whole core as the app
// wires it, a real dev server over loopback and real SQLite files: a student
// uses every area, signs out, and every store the table knows is back to the
// snapshot it had before anyone signed in; the next student on the machine then
// finds nothing of the first in any snapshot or in what the page can ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/account/signin_flows.h"
#include "core/net/uuid.h"
#include "core/testing/account_env.h"
#include "core/testing/devserver_process.h"

namespace kestrel::app {
namespace {

using json = nlohmann::json;
using testing::AccountEnv;
using testing::DevServerProcess;

class SignOutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new DevServerProcess();
    server->post("/_dev/tutor", {{"available", true}});
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  // Every store's snapshot as the page reads it, by target.
  json snapshots() {
    json all = json::object();
    for (const std::string& target : env.table.stores())
      all[target] = env.command("core_state", {{"target", target}});
    return all;
  }

  // The browser sign-in as the page drives it; the completed sign-in's answer.
  json signIn(const std::string& email) {
    const std::size_t before = env.host.opened.size();
    auto pending = env.spawn(env.table.run("core", {{"target", "auth"}, {"op", "startSignIn"}}));
    env.runUntil([&] { return env.host.opened.size() > before; });
    const std::string link = server->approve(env.host.opened.back(), email);
    EXPECT_EQ(env.call("auth", "handleAuthCallback", {{"url", link}}), true);
    env.runUntil([&] { return AccountEnv::ready(pending); });
    return env.call("auth", "completeSignIn", {{"response", pending.get()}});
  }

  // What a student leaves in every area, as the page would leave it; answers
  // the texts that are this student's alone.
  std::vector<std::string> useEveryArea(const json& signedIn) {
    std::vector<std::string> marks{signedIn["account"]["user"]["id"],
                                   signedIn["account"]["user"]["email"]};
    env.call("user", "saveSetup",
             {{"subjects", {"english", "physics", "chemistry", "biology"}},
              {"examDate", "2027-05-10"},
              {"targetScore", 300}});
    env.call("sync", "syncNow");
    EXPECT_GT(env.command("core_state", {{"target", "questions"}})["totalQuestions"], 0);

    // A practice session, answered and submitted.
    const json session = env.call("exam", "startPractice", {{"subject", "physics"}});
    marks.push_back(session["id"]);
    const json& first = session["questions"][0];
    askedAbout = first["id"];
    // Answered wrong, so the question goes into the notebook.
    const int wrong = (first["correctIndex"].get<int>() + 1) % 4;
    env.call("exam", "answer", {{"questionId", first["id"]}, {"optionIndex", wrong}});
    env.call("exam", "submit");
    EXPECT_EQ(env.call("exam", "history").size(), 1u);
    EXPECT_EQ(env.call("notebook", "list")["total"], 1);

    // The day's word drill, finished.
    env.call("words", "load", {{"remote", true}});
    const std::string today = env.command("core_state", {{"target", "words"}})["today"];
    json results = json::object();
    for (const json& word : env.call("words", "wordsFor", {{"date", today}}))
      results[word["id"].get<std::string>()] = true;
    env.call("words", "finish",
             {{"date", today}, {"results", results}, {"correct", 1}, {"total", 1}});
    EXPECT_EQ(env.call("words", "isDone", {{"date", today}}), true);

    env.call("progress", "refresh");
    EXPECT_GT(env.command("core_state", {{"target", "progress"}})["totalAttempted"], 0);
    env.call("library", "load");

    // A battle of the student's own, and the list that shows it.
    const json battle = env.call("battles", "create",
                                 {{"options",
                                   {{"mode", "duel"},
                                    {"subjects", {"physics"}},
                                    {"topics", json::array()},
                                    {"question_count", 10},
                                    {"minutes", 5}}}});
    marks.push_back(battle["code"]);
    env.call("battles", "save", {{"code", battle["code"]}, {"play", {{"answers", {1, 2}}}}});
    env.call("battles", "fetchList");

    env.call("stories", "fetch");
    env.call("stories", "openComposer", {{"prefill", {{"caption", "Physics, day 1"}}}});

    const json thread = env.call("tutor", "openThread", {{"questionId", first["id"]}});
    marks.push_back(thread["id"]);
    env.call("tutor", "sendMessage", {{"threadId", thread["id"]}, {"content", "Why not B?"}});
    return marks;
  }

  static void expectNoneOf(const std::vector<std::string>& marks, const json& seen,
                           const std::string& where) {
    const std::string text = seen.dump();
    for (const std::string& mark : marks)
      EXPECT_EQ(text.find(mark), std::string::npos) << where << " still holds " << mark;
  }

  // The question the first student asked the tutor about.
  std::string askedAbout;
  static inline DevServerProcess* server = nullptr;
  AccountEnv env{server->apiBase()};
};

TEST_F(SignOutTest, EveryStoreReturnsToItsFirstSnapshotAndTheNextStudentFindsNothing) {
  // The boot: nobody is signed in on this machine yet.
  EXPECT_EQ(env.call("auth", "restoreSession"), false);
  const json first = snapshots();
  ASSERT_GE(first.size(), 10u) << first.dump();

  const json ada = signIn("ada-" + net::newUuid() + "@example.test");
  const std::vector<std::string> marks = useEveryArea(ada);
  const json used = snapshots();
  for (const auto& [target, state] : first.items()) {
    if (target == "network") continue;  // the machine's, not the student's
    EXPECT_NE(used[target], state) << target << " was never used";
  }

  env.call("auth", "signOut", {{"remote", true}});
  EXPECT_EQ(env.host.eventsNamed(account::kSignedOutEvent).size(), 1u);
  const json after = snapshots();
  for (const auto& [target, state] : first.items())
    EXPECT_EQ(after[target], state) << target << " kept something of the student";

  const json bola = signIn("bola-" + net::newUuid() + "@example.test");
  ASSERT_NE(bola["account"]["user"]["id"], ada["account"]["user"]["id"]);
  expectNoneOf(marks, snapshots(), "a snapshot after the next sign-in");
  env.call("sync", "syncNow");
  expectNoneOf(marks, snapshots(), "a snapshot after the next student's sync");

  // What the page can ask for: the next student's own, or nothing.
  const std::string today = env.command("core_state", {{"target", "words"}})["today"];
  const json answers = {
      {"history", env.call("exam", "history")},
      {"active", env.call("exam", "activeSummary")},
      {"resume", env.call("exam", "resumeActive")},
      {"result", env.call("exam", "loadResult", {{"sessionId", marks[2]}})},
      {"dailyLog", env.call("progress", "dailyLog")},
      {"myWords", env.call("words", "myWords")},
      {"drillDone", env.call("words", "isDone", {{"date", today}})},
      {"drillResult", env.call("words", "result", {{"date", today}})},
      {"library", env.call("library", "load")},
      {"battles", env.call("battles", "fetchList")},
      {"savedPlay", env.call("battles", "saved", {{"code", marks[3]}})},
      {"thread", env.call("tutor", "openThread", {{"questionId", askedAbout}})},
      {"notebook", env.call("notebook", "list")},
      {"mistakes", env.call("notebook", "sessionSummary", {{"sessionId", marks[2]}})},
  };
  expectNoneOf(marks, answers, "an answer to the next student");
  EXPECT_EQ(answers["history"], json::array());
  EXPECT_TRUE(answers["result"].is_null());
  EXPECT_EQ(answers["drillDone"], false);
  EXPECT_TRUE(answers["drillResult"].is_null());
  EXPECT_TRUE(answers["savedPlay"].is_null());
  EXPECT_EQ(answers["thread"]["messages"], json::array());
  EXPECT_EQ(answers["notebook"]["total"], 0);
  EXPECT_EQ(answers["mistakes"]["saved"], 0);
}

}  // namespace
}  // namespace kestrel::app
