// A mock in the real kestrel-core, killed with SIGKILL while the student is
// answering: everything but the last 400 ms of answers must be on disk, and
// the session must come back on the next start. Needs a Secret Service for
// the signed-in state, so it runs inside scripts/test-session.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/account/secret_vault.h"
#include "core/runtime/clock.h"
#include "core/runtime/timers.h"
#include "core/store/database.h"
#include "core/testing/core_process.h"
#include "core/testing/every_table.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_support.h"

namespace kestrel::session {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::CoreProcess;
using Steady = std::chrono::steady_clock;

constexpr const char* kUser = "crash-student-1";
constexpr int kQuestions = 180;
constexpr auto kAutosave = 400ms;
// The autosave's own write and the scheduler of a shared machine need a moment
// beyond the 400 ms; this is the allowance for that, not for the rule.
constexpr auto kSchedulingAllowance = 250ms;

std::string qid(int i) {
  return "mock-q" + std::to_string(i);
}

// The student's database as the core would find it after an earlier sign-in:
// the cached account and a bank holding the mock's questions.
void prepareStudent(const std::filesystem::path& dbDir) {
  boost::asio::io_context io;
  runtime::SystemClock clock;
  testing::ManualTimers timers{io};
  store::Database db(io.get_executor(), timers, clock, dbDir);
  testing::ownEveryTable(db);
  db.open(kUser);
  db.setMeta("account", {{"user", {{"id", kUser}, {"name", "Ada"}, {"email", "ada@example.com"}}},
                         {"setup",
                          {{"subjects", {"english", "physics", "chemistry", "biology"}},
                           {"exam_date", "2027-04-20"},
                           {"target_score", 280}}},
                         {"progress", json::object()}});
  std::vector<store::SetEntry> rows;
  for (int i = 0; i < kQuestions; ++i) {
    rows.push_back({"INSERT INTO questions (id, subject, topic, c) VALUES (?, ?, 'topic-a', ?)",
                    {qid(i), i < 60 ? "english" : "physics",
                     json{{"b", "Q"}, {"o", {"A", "B", "C", "D"}}, {"a", i % 4}}.dump()}});
  }
  db.runSet(rows);
  db.close();
}

json storedAnswers(const std::filesystem::path& dbDir) {
  boost::asio::io_context io;
  runtime::SystemClock clock;
  testing::ManualTimers timers{io};
  store::Database db(io.get_executor(), timers, clock, dbDir);
  testing::ownEveryTable(db);
  db.open(kUser);
  const json row = db.get("SELECT answers FROM sessions WHERE status = 'active'");
  db.close();
  if (row.is_null()) return nullptr;
  return json::parse(row["answers"].get<std::string>());
}

// Signs in the way a restart does: the credential record in the keyring, then restore.
void restore(CoreProcess& core) {
  const json stored =
      core.call("secret_set", {{"name", "kestrel.session"},
                               {"value", account::sessionToText({kUser, "token-not-used", {}})}});
  ASSERT_TRUE(stored.contains("ok")) << stored.dump();
  ASSERT_EQ(core.core("auth", "restoreSession"), true);
}

TEST(SessionCrash, KillMidMockLosesAtMostTheLast400Ms) {
  if (!std::getenv("KESTREL_SESSION_ROOT")) {
    GTEST_SKIP() << "needs a private session with a Secret Service (scripts/test-session)";
  }
  kestrel::testing::TempDir home;
  const auto dbDir = home.path() / "ng.kestrelapp.desktop" / "db";
  prepareStudent(dbDir);

  std::string sessionId;
  std::vector<std::pair<std::string, Steady::time_point>> acked;
  Steady::time_point killedAt;
  {
    CoreProcess core(CoreProcess::withDataHome(home.str()));
    restore(core);
    const json ids = [] {
      json out = json::array();
      for (int i = 0; i < kQuestions; ++i) out.push_back(qid(i));
      return out;
    }();
    const json questions = core.core("testing", "loadQuestions", {{"ids", ids}});
    ASSERT_EQ(questions.size(), static_cast<std::size_t>(kQuestions));
    const json started = core.core("exam", "startMock", json::object());
    // English 60 and physics 40: the bank holds nothing of the other two subjects.
    ASSERT_EQ(started["questions"].size(), 100u);
    sessionId = started["id"];

    // A brisk student: an answer every 120 ms, then the plug is pulled.
    for (int i = 0; i < 30; ++i) {
      core.core("exam", "answer", {{"questionId", qid(i)}, {"optionIndex", i % 4}});
      acked.emplace_back(qid(i), Steady::now());
      std::this_thread::sleep_for(120ms);
    }
    killedAt = Steady::now();
    core.kill();
  }

  const json saved = storedAnswers(dbDir);
  ASSERT_TRUE(saved.is_object()) << "the active session row is gone";
  int lost = 0;
  for (const auto& [id, at] : acked) {
    if (at < killedAt - kAutosave - kSchedulingAllowance) {
      EXPECT_TRUE(saved.contains(id))
          << id << " answered "
          << std::chrono::duration_cast<std::chrono::milliseconds>(killedAt - at).count()
          << " ms before the kill is lost";
    }
    if (!saved.contains(id)) ++lost;
  }
  EXPECT_GT(saved.size(), 20u);
  RecordProperty("answers_lost", lost);

  // The next start brings the session back with what was saved.
  CoreProcess again(CoreProcess::withDataHome(home.str()));
  restore(again);
  const json resumed = again.core("exam", "resumeActive");
  ASSERT_TRUE(resumed.is_object());
  EXPECT_EQ(resumed["id"], sessionId);
  EXPECT_EQ(resumed["answers"], saved);
  EXPECT_EQ(resumed["questions"].size(), 100u);
}

// SIGTERM is an orderly stop: the answers still waiting for their autosave are
// written before the process ends, however quickly it came after them.
TEST(SessionCrash, TerminatedMidMockKeepsEveryAnswer) {
  if (!std::getenv("KESTREL_SESSION_ROOT")) {
    GTEST_SKIP() << "needs a private session with a Secret Service (scripts/test-session)";
  }
  kestrel::testing::TempDir home;
  const auto dbDir = home.path() / "ng.kestrelapp.desktop" / "db";
  prepareStudent(dbDir);

  json given = json::object();
  {
    CoreProcess core(CoreProcess::withDataHome(home.str()));
    restore(core);
    core.core("exam", "startMock", json::object());
    for (int i = 0; i < 5; ++i) {
      core.core("exam", "answer", {{"questionId", qid(i)}, {"optionIndex", i % 4}});
      given[qid(i)] = i % 4;
    }
    EXPECT_EQ(core.terminate(), 0);
  }
  EXPECT_EQ(storedAnswers(dbDir), given);
}

}  // namespace
}  // namespace kestrel::session
