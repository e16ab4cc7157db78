// The sync store against the real dev server: the run's steps and phases,
// coalescing of calls made during a run, the failure rules and the counts.
#include "core/bank/sync_store.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/account/user_store.h"
#include "core/bank/bank_download.h"
#include "core/bank/bank_state.h"
#include "core/bank/question_store.h"
#include "core/net/outbox.h"
#include "core/runtime/device_kv.h"
#include "core/testing/bank_rig.h"

namespace kestrel::bank {
namespace {

namespace asio = boost::asio;
using testing::CoreRig;
using testing::DevServerProcess;
using testing::drive;
using testing::SignedIn;
using testing::TempDir;

// Of these four subjects only physics and chemistry have questions in the fixture's bank.
const json kLocalSetup = {{"subjects", {"english", "physics", "chemistry", "biology"}},
                          {"exam_date", "2027-05-10"},
                          {"target_score", 300}};

// Wires a real store stack to a dev server process started for each test. makeStore() can be
// called again within a test to stand for an app restart: database, device directory and server
// carry on while the objects above them are new.
class SyncStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeBankFixture(content.path(), {{"physics", 450}, {"chemistry", 30}});
    server = std::make_unique<DevServerProcess>(std::vector<std::string>{}, content.str());
    session = testing::signInDirect(*server);
    rig = std::make_unique<CoreRig>(*server, session);
    rig->network.init();
    // Registered once but reads the member on each call, so it follows the store through later
    // makeStore() calls. The null test covers the time before the first store exists.
    rig->network.onReconnect.add([this] {
      if (sync) sync->onReconnect();
    });
    // The server knows the student's setup, as after the setup screen.
    server->post("/api/auth/setup", kLocalSetup, session.token);
    makeStore();
  }

  // A fresh store over the same database and device storage, the student signed in.
  void makeStore(SyncHooks hooks = {}) {
    // Users go before what they use: the sync store holds references to the others, and the user
    // and question stores refer to the outbox. Construction below runs the other way round.
    sync.reset();
    questions.reset();
    bank.reset();
    user.reset();
    outbox.reset();
    // Opened on the same directory each time, so a stored setting reaches the next store.
    kv = std::make_unique<runtime::DeviceKv>(kvDir.str());
    outbox =
        std::make_unique<net::Outbox>(rig->io.get_executor(), rig->database, rig->api, rig->clock);
    user = std::make_unique<account::UserStore>(
        account::UserDeps{rig->notifier, rig->database, *outbox, rig->clock});
    user->setAccount(session.account, false);
    user->setStatus(account::UserStatus::Ready);
    bank =
        std::make_unique<BankDownload>(rig->io.get_executor(), rig->database, rig->api, rig->clock);
    questions =
        std::make_unique<QuestionStore>(QuestionDeps{rig->database, rig->notifier, *outbox});
    // As the core wires it.
    hooks.downloadingChanged = [this](bool downloading) { questions->setWarming(downloading); };
    sync = std::make_unique<SyncStore>(
        SyncDeps{rig->io.get_executor(), rig->notifier, *kv, rig->clock, rig->database,
                 rig->network, rig->api, *outbox, *user, *bank},
        std::move(hooks));
  }

  void syncNow(bool force = false) { drive(rig->io, sync->syncNow(force)); }

  // Runs the loop until `ready` holds (bounded).
  template <class Pred>
  bool runUntil(Pred ready) {
    // At most 600 turns of 50 ms, so a condition that never holds fails after about 30 seconds
    // instead of hanging.
    for (int i = 0; i < 600 && !ready(); ++i) {
      // An io_context that ran out of work stays stopped, and run_one_for would return at once
      // without this.
      rig->io.restart();
      rig->io.run_one_for(std::chrono::milliseconds(50));
    }
    return ready();
  }

  // Sends the request itself: a 500 shows that no earlier request had taken the fault. It works
  // only for faults queued with status 500.
  bool faultStillQueued(const std::string& path) {
    auto res = server->client().Get(path, {{"Authorization", "Bearer " + session.token}});
    return res && res->status == 500;
  }

  // Members are destroyed in reverse order, so the sync store goes first, and the server and its
  // content directory outlast everything that talks to them.
  TempDir content;
  TempDir kvDir;
  std::unique_ptr<DevServerProcess> server;
  SignedIn session;
  std::unique_ptr<CoreRig> rig;
  std::unique_ptr<runtime::DeviceKv> kv;
  std::unique_ptr<net::Outbox> outbox;
  std::unique_ptr<account::UserStore> user;
  std::unique_ptr<BankDownload> bank;
  std::unique_ptr<QuestionStore> questions;
  std::unique_ptr<SyncStore> sync;
};

TEST_F(SyncStoreTest, RunDeliversRefreshesDownloadsAndCompletes) {
  // Phases as the page would see them: one snapshot per turn of the loop.
  std::vector<std::string> phases;
  rig->onState = [&](const json& payload) {
    if (payload["target"] != "sync") return;
    const std::string phase = payload["state"]["phase"];
    // Repeated snapshots of one phase are folded together, leaving only the transitions to
    // compare.
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  };
  // Queued through the first outbox and delivered by the one makeStore() builds next, since the
  // item lives in the shared database.
  outbox->enqueue("flag", {{"question_id", "physics-00001"}, {"reason", "typo"}, {"note", nullptr}},
                  "flag:physics-00001");
  int refreshed = 0;
  // Two hooks, so the later count of 2 shows that the run waited for both. The null
  // downloadingChanged is overwritten in makeStore(), which connects it to the question store.
  makeStore({.refreshToken = nullptr,
             .afterRun = {[&]() -> asio::awaitable<void> {
                            ++refreshed;
                            co_return;
                          },
                          [&]() -> asio::awaitable<void> {
                            ++refreshed;
                            co_return;
                          }},
             .downloadingChanged = nullptr});
  // Registration has to follow makeStore(), because the handlers belong to one particular store
  // object.
  sync->registerOperations(rig->table);

  syncNow();
  const json snap = sync->snapshot();
  EXPECT_EQ(snap["phase"], "complete");
  EXPECT_EQ(snap["isSyncing"], false);
  EXPECT_TRUE(snap["lastError"].is_null());
  EXPECT_TRUE(snap["lastSyncedAt"].is_string());
  // 450 physics and 30 chemistry questions make 480.
  EXPECT_EQ(snap["progress"], json({{"done", 480}, {"total", 480}}));
  EXPECT_EQ(snap["percent"], 100);
  EXPECT_EQ(snap["pendingCount"], 0) << "the flag was delivered";
  EXPECT_EQ(snap["hasPending"], false);
  EXPECT_EQ(snap["bankSyncedAt"], loadBankState(rig->database).syncedAt.value());
  EXPECT_EQ(refreshed, 2);
  EXPECT_EQ(rig->count("SELECT COUNT(*) AS n FROM questions"), 480);
  // The search wants these four next to each other, so an idle snapshot before them is tolerated
  // but a different phase between them is not.
  const std::vector<std::string> expected{"outbox", "account", "downloading", "complete"};
  EXPECT_TRUE(std::search(phases.begin(), phases.end(), expected.begin(), expected.end()) !=
              phases.end())
      << json(phases).dump();

  // Nothing changed on the server: the next run asks for no page.
  server->fault("/api/bank/questions", 500);
  syncNow();
  EXPECT_EQ(sync->phase(), SyncPhase::Complete);
  // Had the second run asked for a page, it would have met the 500 and used it up.
  EXPECT_TRUE(faultStillQueued("/api/bank/questions?subject=physics&page=1&since=0"));
}

TEST_F(SyncStoreTest, TheStudentsOwnSubjectsDownloadBeforeTheRest) {
  // Physics is the student's, chemistry is not: physics comes first though it sorts later.
  const json setup = {{"subjects", {"english", "physics", "biology", "government"}},
                      {"exam_date", "2027-05-10"},
                      {"target_score", 300}};
  server->post("/api/auth/setup", setup, session.token);
  syncNow();
  EXPECT_EQ(sync->phase(), SyncPhase::Complete);
  // The table starts empty, so rowid order stands for the order in which questions were stored.
  EXPECT_EQ(rig->database.get("SELECT subject FROM questions ORDER BY rowid LIMIT 1")["subject"],
            "physics");
  EXPECT_EQ(
      rig->database.get("SELECT subject FROM questions ORDER BY rowid DESC LIMIT 1")["subject"],
      "chemistry");
}

TEST_F(SyncStoreTest, QuestionsAreWarmingExactlyWhileTheBankDownloads) {
  sync->registerOperations(rig->table);
  questions->registerOperations(rig->table);
  std::vector<bool> warming;
  rig->onState = [&](const json& payload) {
    if (payload["target"] == "questions") warming.push_back(payload["state"]["isWarming"]);
    if (payload["target"] != "sync") return;
    // Every state the page sees agrees between the two stores.
    const json& state = payload["state"];
    const bool downloading = state["isSyncing"] == true && state["phase"] == "downloading";
    // SyncStore::changed() notifies before it calls the hook, so the two agree only because the
    // payload is looked at after both have happened.
    EXPECT_EQ(questions->snapshot()["isWarming"], downloading) << state.dump();
  };
  struct Case {
    const char* name;
    int pageStatus;  // 0: the pages come through
    std::string phase;
    std::vector<bool> warming;
  };
  // The order matters, since all cases share one bank. The failed first page leaves questions to
  // fetch, the second case stores them, and the third then finds nothing new and must not show any
  // warming.
  const Case cases[] = {
      {"first page fails", 500, "error", {true, false}},
      {"download completes", 0, "complete", {true, false}},
      {"nothing new to fetch", 0, "complete", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warming.clear();
    if (c.pageStatus) server->fault("/api/bank/questions", c.pageStatus);
    syncNow();
    EXPECT_EQ(phaseName(sync->phase()), c.phase);
    // Compares the whole list, so a repeated true or false would fail as well as a missing one.
    EXPECT_EQ(warming, c.warming);
    EXPECT_EQ(questions->snapshot()["isWarming"], false);
  }

  // A sign-out in the middle of a download ends the warming too.
  rig->database.run("DELETE FROM questions WHERE subject = 'physics'");
  BankState state = loadBankState(rig->database);
  state.subjects["physics"].stored.reset();  // unrecorded, so the run counts and finds the gap
  saveBankState(rig->database, state);
  // Holds the page back so that reset() falls in the middle of the download.
  server->fault("/api/bank/questions", 0, 1, false, 700);
  bool ended = false;
  // Started without waiting, because the test has to act while the run is still going. The flag
  // tells when it has really ended.
  asio::co_spawn(rig->io, sync->syncNow(false), [&](std::exception_ptr) { ended = true; });
  ASSERT_TRUE(runUntil([&] { return questions->snapshot()["isWarming"] == true; }));
  sync->reset();
  // Checked before the loop runs again: the warming must end through reset() itself, not through
  // the run noticing it later.
  EXPECT_EQ(questions->snapshot()["isWarming"], false);
  ASSERT_TRUE(runUntil([&] { return ended; }));
  EXPECT_EQ(questions->snapshot()["isWarming"], false) << "the superseded run stays quiet";
}

TEST_F(SyncStoreTest, AccountFromTheServerKeepsTheLocalSetupOnlyWhileASetupIsQueued) {
  const json changed = {{"subjects", {"english", "mathematics", "economics", "government"}},
                        {"exam_date", "2027-06-01"},
                        {"target_score", 350}};
  // In both passes the device holds a target score of 350 and the server 300, so the score that
  // remains shows whose setup won.
  for (const bool queued : {true, false}) {
    SCOPED_TRACE(queued ? "setup queued" : "nothing queued");
    // The first pass leaves its undelivered setup behind, which would make the second pass count
    // as queued too.
    rig->database.run("DELETE FROM outbox");
    json account = user->account();
    account["setup"] = changed;
    user->setAccount(account);
    if (queued) {
      outbox->enqueue("setup", changed);
      server->fault("/api/auth/setup", 503);  // the server has not taken it yet
    }
    syncNow();
    // A queued item the server turns away with 503 does not fail the run; the account and bank
    // steps still follow.
    EXPECT_EQ(sync->phase(), SyncPhase::Complete);
    const json held = user->account();
    EXPECT_EQ(held["setup"]["target_score"], queued ? 350 : 300) << held.dump();
    // The rest of the account still has to be the student's own, whichever setup was kept.
    EXPECT_EQ(held["user"]["id"], session.userId);
    EXPECT_EQ(rig->database.getMeta("account"), held) << "the applied account is persisted";
  }
}

TEST_F(SyncStoreTest, AnAccountThatIsNotTheStudentsIsRefusedAndTheLocalOneKept) {
  syncNow();
  // Taken after one good run, so the copy in memory and the stored one agree before the bad
  // replies begin.
  const json before = user->account();
  json other = before;
  other["user"]["id"] = "someone-else";
  json noUser = before;
  noUser.erase("user");
  // The first three replies have an account that is not an object, the fourth belongs to a
  // different user, and the last has no user at all.
  for (const json& reply :
       {json{{"account", "x"}}, json{{"account", json::array()}}, json{{"account", 42}},
        json{{"account", other}}, json{{"account", noUser}}}) {
    SCOPED_TRACE(reply.dump());
    server->lie("/api/auth/me", reply.dump());
    syncNow();
    EXPECT_EQ(user->account(), before);
    // Refusing the reply must not sign the student out either.
    EXPECT_TRUE(user->isLoggedIn());
    EXPECT_EQ(rig->database.getMeta("account"), before) << "nothing else is persisted";
  }
  // The outbox's replies carry accounts too.
  outbox->enqueue("flag", {{"question_id", "physics-00001"}, {"reason", "typo"}, {"note", nullptr}},
                  "flag:physics-00001");
  server->lie("/api/questions/physics-00001/flag", json{{"account", other}}.dump());
  // Uses drainOutbox alone, so the account can only have come from the flag's reply and not from
  // the account step.
  drive(rig->io, sync->drainOutbox());
  EXPECT_EQ(rig->count("SELECT COUNT(*) AS n FROM outbox"), 0) << "the item was delivered";
  EXPECT_EQ(user->account(), before);
}

TEST_F(SyncStoreTest, CallsDuringARunMergeIntoOneFollowUpForcedIfAnyAsked) {
  struct Case {
    std::vector<bool> merged;
    bool forced;
  };
  // A single forced call in the middle is enough to force the follow-up, while three unforced ones
  // leave it unforced.
  for (const Case& c : {Case{{false, true, false}, true}, Case{{false, false, false}, false}}) {
    SCOPED_TRACE(json(c.merged).dump());
    // A new store starts its run counter at 0, which the exact count of 2 below depends on.
    makeStore();
    server->fault("/api/auth/me", 0, 1, false, 700);  // keeps the first run busy
    asio::co_spawn(rig->io, sync->syncNow(false), asio::detached);
    // The calls below must arrive while the first run is in progress, otherwise they would not be
    // merged behind it.
    ASSERT_TRUE(runUntil([&] { return sync->isSyncing(); }));

    int finished = 0;
    std::vector<int> runsSeenAtFinish;
    for (bool force : c.merged) {
      asio::co_spawn(rig->io, sync->syncNow(force), [&](std::exception_ptr) {
        ++finished;
        runsSeenAtFinish.push_back(sync->runsStarted());
      });
    }
    ASSERT_TRUE(runUntil([&] { return finished == 3; }));
    EXPECT_EQ(sync->runsStarted(), 2) << "exactly one run after the first";
    EXPECT_EQ(sync->lastRunForced(), c.forced);
    EXPECT_FALSE(sync->isSyncing()) << "merged callers resolve after the follow-up";
    // Each of the three callers must see 2. One that was released with the first run would have
    // recorded 1.
    EXPECT_EQ(runsSeenAtFinish, std::vector<int>(3, 2));
  }
}

TEST_F(SyncStoreTest, OfflineOrSignedOutOnlyRefreshesTheCounts) {
  // The offline pass comes first and ends back online, so the second pass tests the missing login
  // alone.
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline ? "offline" : "signed out");
    makeStore();
    if (offline) {
      rig->network.platformChanged(false);
    } else {
      user->reset();
    }
    // Leaves the flag below as the only item, so the pending count has to be exactly 1.
    rig->database.run("DELETE FROM outbox");
    outbox->enqueue("flag", {{"question_id", "q1"}, {"reason", "typo"}, {"note", nullptr}});
    server->fault("/api/auth/me", 500);
    // Read anew in each pass, because the sync after the offline pass fills the bank before the
    // signed-out pass begins.
    const long long stored = rig->count("SELECT COUNT(*) AS n FROM questions");

    syncNow();
    EXPECT_EQ(sync->snapshot()["pendingCount"], 1);
    EXPECT_EQ(sync->phase(), SyncPhase::Idle);
    EXPECT_EQ(sync->runsStarted(), 1);
    // This request also takes the queued 500, so the run started on reconnecting does not meet it
    // at the account step.
    EXPECT_TRUE(faultStillQueued("/api/auth/me")) << "no request was made";
    EXPECT_EQ(rig->count("SELECT COUNT(*) AS n FROM questions"), stored) << "nothing downloaded";
    // Back online the reconnect hook starts a run of its own.
    if (offline) {
      rig->network.platformChanged(true);
      // The bank reports "complete" before the run is over: wait for its end.
      ASSERT_TRUE(runUntil([&] { return sync->runsStarted() == 2 && !sync->isSyncing(); }));
      EXPECT_EQ(sync->phase(), SyncPhase::Complete);
    }
  }
}

TEST_F(SyncStoreTest, FailedRunsEndInErrorOrQuietlyIdleWhenUnreachable) {
  struct Case {
    int status;
    bool drop;
    std::string phase;
    json lastError;
  };
  // A 500 is an answer from the server and shows its message. A dropped connection has no status,
  // so the run goes back to idle without an error.
  for (const Case& c : {Case{500, false, "error", "Something went wrong on the server."},
                        Case{0, true, "idle", nullptr}}) {
    SCOPED_TRACE(c.phase);
    // The manifest is asked for in the bank step, so the outbox and account steps have already
    // passed when the run fails.
    server->fault("/api/bank/manifest", c.status, 1, c.drop);
    syncNow();
    EXPECT_EQ(phaseName(sync->phase()), c.phase);
    EXPECT_FALSE(sync->isSyncing());
    if (c.lastError.is_null()) {
      EXPECT_FALSE(sync->lastError().has_value());
    } else {
      EXPECT_EQ(sync->snapshot()["lastError"], c.lastError) << "the server's message";
    }
    // Neither run finished, so no sync time may appear.
    EXPECT_TRUE(sync->snapshot()["lastSyncedAt"].is_null());
  }
  // The next good run clears the error.
  syncNow();
  EXPECT_EQ(sync->phase(), SyncPhase::Complete);
  EXPECT_FALSE(sync->lastError().has_value());
}

TEST_F(SyncStoreTest, RemoveFailedItemsKeepsTheOnesStillTrying) {
  outbox->enqueue("flag", {{"question_id", "a"}, {"reason", "x"}}, "flag:a");
  outbox->enqueue("flag", {{"question_id", "b"}, {"reason", "x"}}, "flag:b");
  // With five attempts this item counts as failed, while the other, still untried, stays pending.
  rig->database.run("UPDATE outbox SET attempts = 5 WHERE id = 'flag:a'");
  sync->refreshCounts();
  EXPECT_EQ(sync->snapshot()["failedCount"], 1);
  sync->removeFailedItems();
  EXPECT_EQ(sync->snapshot()["pendingCount"], 1);
  EXPECT_EQ(sync->snapshot()["failedCount"], 0);
  // The counts alone would not tell which of the two was removed, so the survivor is looked up by
  // id.
  EXPECT_FALSE(rig->database.get("SELECT id FROM outbox WHERE id = 'flag:b'").is_null());
}

TEST_F(SyncStoreTest, WifiOnlyIsADeviceSettingThatSurvivesResetAndRestart) {
  sync->setWifiOnly(true);
  EXPECT_EQ(kv->read(kWifiOnlyKey), "1");
  // Not forced, so this download goes through because the network is unmetered and not because the
  // setting was overridden.
  syncNow();
  EXPECT_EQ(sync->phase(), SyncPhase::Complete) << "the desktop is never metered";
  EXPECT_FALSE(sync->snapshot()["waitingForWifi"].get<bool>());

  sync->reset();
  const json snap = sync->snapshot();
  // The setting is the one field reset() leaves alone; the checks below cover fields that do go
  // back to their start.
  EXPECT_EQ(snap["wifiOnly"], true);
  EXPECT_EQ(snap["phase"], "idle");
  EXPECT_TRUE(snap["lastSyncedAt"].is_null());
  EXPECT_TRUE(snap["bankSyncedAt"].is_null());
  EXPECT_EQ(snap["progress"], json({{"done", 0}, {"total", 0}}));

  // Stands for a restart: the new store can know the setting only from the device storage.
  makeStore();
  EXPECT_EQ(sync->snapshot()["wifiOnly"], true);
  sync->setWifiOnly(false);
  EXPECT_EQ(kv->read(kWifiOnlyKey), "0");
}

TEST(SyncDerived, PercentAndEstimatedMegabytes) {
  struct Case {
    long long done, total, pending;
    int percent;
    long long mb;
  };
  // 500 of 3000 is 16.67 and gives 17, with 2500 questions left, or 2.5 MB, giving 3. 5 of 1000 is
  // exactly 0.5 and rounds up to 1. 1300 of 1200 is held at 100, and its negative remainder still
  // gives 1 MB. With no total at all the percentage is 0, while 2500 held back give 3 MB.
  for (const Case& c :
       {Case{0, 0, 0, 0, 1}, Case{1, 200, 0, 1, 1}, Case{1, 3, 0, 33, 1}, Case{1, 8, 0, 13, 1},
        Case{5, 1000, 0, 1, 1}, Case{0, 20000, 0, 0, 20}, Case{500, 3000, 0, 17, 3},
        Case{1200, 1200, 4500, 100, 5}, Case{1300, 1200, 0, 100, 1}, Case{0, 0, 2500, 0, 3}}) {
    SCOPED_TRACE(json({c.done, c.total, c.pending}).dump());
    EXPECT_EQ(syncPercent(c.done, c.total), c.percent);
    EXPECT_EQ(syncEstimatedMB(c.done, c.total, c.pending), c.mb);
  }
}

}  // namespace
}  // namespace kestrel::bank
