// A first bank install cut off by a real SIGKILL of kestrel-core resumes at the
// saved page in the next process. Needs the Secret Service (the sign-in keeps
// its credential there), so it runs inside scripts/test-session as
// kestrel_core_session_test and is skipped elsewhere.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/testing/core_signin.h"
#include "core/testing/test_support.h"

namespace kestrel::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kPerSubject = 1000;  // five pages of 200 for each of the 14 subjects

json bankState(const std::filesystem::path& dbFile, long long& stored, const std::string& subject) {
  SQLite::Database db(dbFile.string(), SQLite::OPEN_READONLY);
  SQLite::Statement meta(db, "SELECT value FROM meta WHERE key = 'bank_state'");
  json state = meta.executeStep() ? json::parse(meta.getColumn(0).getString()) : json();
  SQLite::Statement count(db, "SELECT COUNT(*) FROM questions WHERE subject = ?");
  count.bind(1, subject);
  count.executeStep();
  stored = count.getColumn(0).getInt64();
  return state;
}

TEST(BankInstallProcess, KilledMidDownloadResumesAtTheSavedPage) {
  if (!std::getenv("KESTREL_SESSION_ROOT"))
    GTEST_SKIP() << "needs a private session with a keyring (kestrel_core_session_test)";
  TempDir home;
  TempDir content;  // no sample bank: only the synthetic questions
  auto server =
      serverOnCompiledPort(content.str(), {"--synthetic", std::to_string(kPerSubject * 14)});
  const auto options = CoreProcess::withDataHome(home.str());

  std::string userId;
  {
    CoreProcess core(options);
    signInThroughTheCore(core, *server);
    userId = core.call("core_state", {{"target", "user"}})["ok"].value("userId", "");
    core.core("user", "saveSetup",
              {{"subjects", {"english", "physics", "chemistry", "biology"}},
               {"examDate", "2027-05-10"},
               {"targetScore", 300}});
    core.start("core", {{"target", "sync"}, {"op", "syncNow"}});
    // Well into the second subject, then the plug is pulled. The student's four
    // go first, in the order the manifest lists them (by id from the dev server):
    // biology, then chemistry.
    const json state = core.waitForState(
        "sync", [](const json& s) { return s["progress"]["done"].get<long long>() >= 1400; }, 120s);
    ASSERT_FALSE(state.is_null()) << "the download never got going";
    core.kill();
  }
  ASSERT_FALSE(userId.empty());

  std::string name = "ks_";
  for (const char c : userId)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  const auto dbFile = home.path() / "ng.kestrelapp.desktop" / "db" / (name + "SQLite.db");
  long long stored = 0;
  const json saved = bankState(dbFile, stored, "chemistry");
  ASSERT_TRUE(saved.is_object()) << "no bank state survived the kill";
  EXPECT_TRUE(saved["subjects"]["biology"]["complete"].get<bool>());
  const json cut = saved["subjects"]["chemistry"];
  ASSERT_TRUE(cut.is_object()) << saved.dump();
  ASSERT_FALSE(cut["complete"].get<bool>());
  const long long nextPage = cut["nextPage"];
  EXPECT_GE(nextPage, 2);
  // The page being stored when the kill came may have landed before its resume point was saved.
  EXPECT_TRUE(stored == (nextPage - 1) * 200 || stored == nextPage * 200)
      << "stored " << stored << " with nextPage " << nextPage;

  CoreProcess core(options);
  EXPECT_EQ(core.core("auth", "restoreSession"), true);
  const int syncing = core.start("core", {{"target", "sync"}, {"op", "syncNow"}});
  const json resumed = core.waitForState(
      "sync", [](const json& s) { return s["phase"] == "downloading"; }, 60s);
  ASSERT_FALSE(resumed.is_null());
  EXPECT_EQ(resumed["progress"]["done"], (nextPage - 1) * 200) << "resumes at the saved page";
  EXPECT_EQ(resumed["progress"]["total"], 13 * kPerSubject);
  const json done = core.replyTo(syncing, 300s);
  ASSERT_TRUE(done.contains("ok")) << done.dump();
  const json final = core.call("core_state", {{"target", "sync"}})["ok"];
  EXPECT_EQ(final["phase"], "complete");
  EXPECT_EQ(final["progress"]["done"], final["progress"]["total"]);

  const json after = bankState(dbFile, stored, "chemistry");
  EXPECT_EQ(stored, kPerSubject);
  for (const auto& [subject, entry] : after["subjects"].items())
    EXPECT_TRUE(entry["complete"].get<bool>()) << subject;
  EXPECT_EQ(after["subjects"].size(), 14u);
  core.call("quit");
}

}  // namespace
}  // namespace kestrel::testing
