// The fault run: the real kestrel-core against the real dev server, while the
// server fails at random (5xx, 429, 408, 401, dropped connections, truncated
// and garbage bodies, slow bodies, a clock jump) and kestrel-core is killed with
// SIGKILL at random moments of sign-in, bank download, answering and submit.
// Afterwards nothing the student committed may be missing: every submitted
// session reaches the server exactly once, the bank matches
// the manifest and the database is sound. Seeded: KESTREL_FAULT_SEED replays a
// run, and the seed is printed. Needs the Secret Service, so it runs inside
// scripts/test-session as kestrel_fault_run_test and is skipped elsewhere.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/core_signin.h"
#include "core/testing/test_support.h"

namespace kestrel::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr const char* kEmail = "fault-run@example.test";
constexpr int kPerSubject = 300;  // two pages of each of the 14 subjects
constexpr int kRounds = 8;

const std::vector<std::string> kFaultPaths = {
    "/api/auth/desktop/exchange", "/api/auth/me",      "/api/auth/setup",   "/api/bank/manifest",
    "/api/bank/questions",        "/api/bank/library", "/api/sync/sessions"};

struct Tally {
  int faults = 0;
  int kills = 0;
  int submits = 0;
};

class FaultRun {
 public:
  FaultRun(std::uint64_t seed, const DevServerProcess& server, const std::string& home)
      : rng_(seed), server_(server), options_(CoreProcess::withDataHome(home)) {
    options_.showStderr = false;
  }

  Tally tally;

  // A few faults on random paths for the next requests there.
  void injectFaults() {
    const int n = int(rng_() % 4);
    for (int i = 0; i < n; ++i) {
      const std::string& path = kFaultPaths[rng_() % kFaultPaths.size()];
      switch (rng_() % 6) {
        case 0: {
          static const int kStatuses[] = {500, 502, 503, 429, 408, 401};
          server_.fault(path, kStatuses[rng_() % std::size(kStatuses)], 1 + int(rng_() % 2));
          break;
        }
        case 1:
          server_.fault(path, 0, 1, /*drop=*/true);
          break;
        case 2:
          server_.lie(path, "{\"data\":[{\"id\":\"q-1\",\"c\":\"{\\\"b\\\"");  // cut short
          break;
        case 3:
          server_.lie(path, "<html>502 Bad Gateway</html>");
          break;
        case 4:
          server_.lie(path, "{\"subjects\":null,\"account\":\"x\",\"data\":7,\"has_more\":1}");
          break;
        default:
          server_.fault(path, 0, 1, false, 1500 + int(rng_() % 1500));  // slow
          break;
      }
      ++tally.faults;
    }
  }

  // A fresh kestrel-core, signed in as the run's student however the sign-in fares.
  void start() {
    core_.reset();
    core_ = std::make_unique<CoreProcess>(options_);
    for (int attempt = 0; attempt < 6; ++attempt) {
      const json restored = core_->call("core", {{"target", "auth"}, {"op", "restoreSession"}});
      if (restored.value("ok", json(false)) == true) {
        ensureSetup();
        return;
      }
      if (rng_() % 4 == 0) {  // killed in the middle of signing in
        core_->start("core", {{"target", "auth"}, {"op", "startSignIn"}});
        std::this_thread::sleep_for(std::chrono::milliseconds(rng_() % 300));
        kill();
        core_ = std::make_unique<CoreProcess>(options_);
        continue;
      }
      json reply;
      try {
        reply = browserSignIn(*core_, server_, kEmail);
      } catch (const std::exception&) {
        continue;  // the callback was refused under a fault; sign in afresh
      }
      if (reply.is_object() && reply.contains("ok")) {
        core_->core("auth", "completeSignIn", {{"response", reply["ok"]}});
        ensureSetup();
        return;
      }
    }
    server_.clearFaults();
    const json reply = browserSignIn(*core_, server_, kEmail);
    ASSERT_TRUE(reply.is_object() && reply.contains("ok")) << "no sign-in without faults either";
    core_->core("auth", "completeSignIn", {{"response", reply["ok"]}});
    ensureSetup();
  }

  // The student's setup, once it is really stored: a sign-in whose callback was
  // refused under a fault may still have completed, and a later start then finds
  // the session restored with no setup yet.
  void ensureSetup() {
    if (setupSaved_) return;
    core_->core("user", "saveSetup",
                {{"subjects", {"english", "physics", "chemistry", "biology"}},
                 {"examDate", "2027-05-10"},
                 {"targetScore", 300}});
    setupSaved_ = true;
  }

  void kill() {
    core_->kill();
    ++tally.kills;
  }

  // Kills the core after a random moment of `work` when the dice say so; true when it did.
  bool maybeKillDuring(const std::function<void()>& work) {
    if (rng_() % 3 != 0) {
      work();
      return false;
    }
    const auto after = std::chrono::milliseconds(rng_() % 1200);
    std::thread killer([this, after] {
      std::this_thread::sleep_for(after);
      kill();
    });
    try {
      work();
    } catch (const std::exception&) {
      // The process died under the command: that is the point.
    }
    killer.join();
    return true;
  }

  void download() {
    maybeKillDuring([&] {
      core_->call("core", {{"target", "sync"}, {"op", "syncNow"}, {"args", json::object()}}, 60s);
    });
  }

  // A short practice, answered and submitted; a kill may land anywhere in it.
  void practise() {
    maybeKillDuring([&] {
      const json started = core_->call("core", {{"target", "exam"},
                                                {"op", "startPractice"},
                                                {"args", {{"subject", "physics"}, {"limit", 5}}}});
      if (!started.contains("ok") || !started["ok"].is_object()) {
        std::printf("[fault-run] no practice: %s\n", started.dump().c_str());
        return;
      }
      for (const json& q : started["ok"].value("questions", json::array())) {
        core_->call(
            "core",
            {{"target", "exam"},
             {"op", "answer"},
             {"args", {{"questionId", q.value("id", "")}, {"optionIndex", int(rng_() % 4)}}}});
      }
      const json submitted = core_->call("core", {{"target", "exam"}, {"op", "submit"}});
      if (submitted.contains("ok")) ++tally.submits;
    });
  }

  void deliver() {
    maybeKillDuring([&] {
      core_->call("core", {{"target", "testing"}, {"op", "drainOutbox"}}, 30s);
    });
  }

  void clockJump() { server_.post("/_dev/clock", {{"shift_ms", 3 * 3600 * 1000}}); }

  // Download, a practice and a delivery, each open to faults and to a kill;
  // a killed core is started again (and signed in) for the next step.
  void round() {
    injectFaults();
    for (void (FaultRun::*step)() :
         {&FaultRun::download, &FaultRun::practise, &FaultRun::deliver}) {
      if (!core_ || core_->pid() <= 0) start();
      if (::testing::Test::HasFatalFailure()) return;
      (this->*step)();
    }
    if (core_->pid() <= 0) return;
    if (rng_() % 2) {
      kill();
    } else {
      core_->call("quit");
      core_->wait();
    }
  }

  // Faults cleared and the back-off waited out: the core delivers and downloads everything.
  void settle(const std::filesystem::path& dbFile) {
    server_.clearFaults();
    if (core_) core_->kill();
    if (std::filesystem::exists(dbFile)) {
      SQLite::Database db(dbFile.string(), SQLite::OPEN_READWRITE);
      db.exec("UPDATE outbox SET next_at = 0");  // as if the back-off had passed
    }
    core_ = std::make_unique<CoreProcess>(options_);
    start();
    const json synced = core_->call(
        "core", {{"target", "sync"}, {"op", "syncNow"}, {"args", {{"force", true}}}}, 300s);
    ASSERT_TRUE(synced.contains("ok")) << synced.dump();
    const json drained = core_->call("core", {{"target", "testing"}, {"op", "drainOutbox"}}, 60s);
    ASSERT_TRUE(drained.contains("ok")) << drained.dump();
    core_->call("quit");
    core_->wait();
  }

  std::string userId() {
    if (!core_ || core_->pid() <= 0) {
      core_ = std::make_unique<CoreProcess>(options_);
      core_->core("auth", "restoreSession");
    }
    return core_->call("core_state", {{"target", "user"}})["ok"].value("userId", "");
  }

 private:
  std::mt19937_64 rng_;
  const DevServerProcess& server_;
  CoreProcess::Options options_;
  std::unique_ptr<CoreProcess> core_;
  bool setupSaved_ = false;
};

std::vector<std::string> column(SQLite::Database& db, const std::string& sql,
                                const std::string& bind = std::string()) {
  SQLite::Statement q(db, sql);
  if (!bind.empty()) q.bind(1, bind);
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

TEST(FaultRun, CommittedWorkSurvivesServerFaultsAndKills) {
  if (!std::getenv("KESTREL_SESSION_ROOT"))
    GTEST_SKIP() << "needs a private session with a keyring (kestrel_fault_run_test)";
  const char* seedText = std::getenv("KESTREL_FAULT_SEED");
  const std::uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : 20261216;
  std::printf("[fault-run] seed %llu (KESTREL_FAULT_SEED replays it)\n",
              static_cast<unsigned long long>(seed));
  const auto began = Steady::now();

  TempDir home;
  TempDir content;  // only the synthetic questions
  auto server =
      serverOnCompiledPort(content.str(), {"--synthetic", std::to_string(kPerSubject * 14)});
  FaultRun run(seed, *server, home.str());

  run.start();
  if (::testing::Test::HasFatalFailure()) return;
  const std::string user = run.userId();
  ASSERT_FALSE(user.empty());
  std::string name = "ks_";
  for (const char c : user)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  const auto dbFile = home.path() / "ng.kestrelapp.desktop" / "db" / (name + "SQLite.db");

  for (int round = 0; round < kRounds; ++round) {
    if (round == kRounds / 2) run.clockJump();
    run.round();
    if (::testing::Test::HasFatalFailure()) return;
  }
  run.settle(dbFile);
  if (::testing::Test::HasFatalFailure()) return;

  SQLite::Database local(dbFile.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(column(local, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(column(local, "SELECT id FROM outbox"), std::vector<std::string>{});
  const auto committed =
      column(local, "SELECT id FROM sessions WHERE status = 'submitted' ORDER BY submitted_at");

  SQLite::Database remote((server->dataDir() / "devserver.db").string(), SQLite::OPEN_READONLY);
  const auto delivered =
      column(remote, "SELECT id FROM sessions WHERE user_id = ? ORDER BY rowid", user);
  // A failed item waits out its back-off while the items behind it go on, as the
  // outbox means it to; so the check is every submitted session exactly once.
  auto sortedCopy = [](std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  EXPECT_EQ(sortedCopy(delivered), sortedCopy(committed)) << "every submitted session once";
  int lost = 0;
  for (const auto& id : committed)
    if (std::find(delivered.begin(), delivered.end(), id) == delivered.end()) ++lost;

  // The bank holds what the manifest lists, subject by subject.
  const json manifest = [&] {
    auto c = server->client();
    const std::string token = server->signIn(kEmail)["token"];
    const httplib::Headers headers{{"Authorization", "Bearer " + token}};
    auto res = c.Get("/api/bank/manifest", headers);
    return res ? json::parse(res->body, nullptr, false) : json();
  }();
  ASSERT_TRUE(manifest.is_object() && manifest["subjects"].is_object()) << manifest.dump();
  for (const auto& [subject, info] : manifest["subjects"].items()) {
    SQLite::Statement count(local, "SELECT COUNT(*) FROM questions WHERE subject = ?");
    count.bind(1, subject);
    count.executeStep();
    EXPECT_EQ(count.getColumn(0).getInt64(), info["count"].get<long long>()) << subject;
  }

  const auto seconds = std::chrono::duration<double>(Steady::now() - began).count();
  std::printf(
      "[fault-run] seed %llu: %d faults injected, %d kills, %d submits acknowledged, "
      "%zu items delivered, %d items lost, %.1f s\n",
      static_cast<unsigned long long>(seed), run.tally.faults, run.tally.kills, run.tally.submits,
      delivered.size(), lost, seconds);
  EXPECT_EQ(lost, 0);
  EXPECT_GE(int(committed.size()), run.tally.submits);
}

}  // namespace
}  // namespace kestrel::testing
