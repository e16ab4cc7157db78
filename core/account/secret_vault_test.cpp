/*
 * Checks how SecretVault maps its calls to host commands and how it keeps the session record, with
 * the host played over a map. Tests hand coroutines to a core thread that runs the io_context, and
 * `await` blocks until the value or the exception comes back. The host records requests under a
 * mutex and answers from separate threads. Its fields are changed only between awaits, when no
 * request is under way, because those writes take no lock.
 */
#include "core/account/secret_vault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/host_call.h"

namespace kestrel::account {
namespace {

namespace asio = boost::asio;
using json = nlohmann::json;
using runtime::Reply;

// Plays the host's secret commands over a map, answering from another thread
// as the window's main thread would.
class SecretHost : public runtime::HostServices {
 public:
  struct Call {
    std::string cmd;
    json args;
  };

  // An answering thread may still be calling into the io_context through its callback, so all are
  // joined here, while that context exists.
  ~SecretHost() override {
    for (auto& t : answering_) t.join();
  }

  void emit(const std::string&, const json&) override {}

  void runHostCommand(const std::string& cmd, const json& args,
                      std::function<void(Reply)> done) override {
    std::lock_guard lock(mutex_);
    calls.push_back({cmd, args});
    if (dropNext) {
      dropNext = false;
      // Setting the moved-in callback to null destroys it uncalled, which is how a request that
      // never gets an answer looks to the waiting side.
      answering_.emplace_back([done = std::move(done)]() mutable { done = nullptr; });
      return;
    }
    // The answer is worked out here, under the lock; only its delivery moves to the other thread.
    // A request's effect on `stored` is thus in place before the caller sees the reply.
    Reply reply = answer(cmd, args);
    answering_.emplace_back(
        [done = std::move(done), reply = std::move(reply)]() mutable { done(std::move(reply)); });
  }

  std::vector<Call> callsSoFar() {
    std::lock_guard lock(mutex_);
    return calls;
  }

  std::map<std::string, std::string> stored;
  std::optional<std::string> failWith;  // every command fails with this text
  std::optional<json> getAnswer;        // secret_get answers this instead
  bool dropNext = false;                // the next request is never answered
  std::vector<Call> calls;

 private:
  // Runs with `mutex_` already held by runHostCommand, so it must not lock it again. `failWith` is
  // looked at first, so a failing command changes nothing in `stored`.
  Reply answer(const std::string& cmd, const json& args) {
    if (failWith) return {false, nullptr, *failWith};
    const std::string name = args.at("name");
    if (cmd == "secret_get") {
      if (getAnswer) return {true, *getAnswer, {}};
      auto it = stored.find(name);
      return {true, it == stored.end() ? json(nullptr) : json(it->second), {}};
    }
    if (cmd == "secret_set") {
      stored[name] = args.at("value");
      return {true, nullptr, {}};
    }
    if (cmd == "secret_delete") {
      stored.erase(name);
      return {true, nullptr, {}};
    }
    return {false, nullptr, "command " + cmd + " not allowed"};
  }

  std::mutex mutex_;
  std::vector<std::thread> answering_;
};

class SecretVaultTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so `io`, `work` and `host` exist before the core
  // thread starts. The work guard keeps io.run() from returning while nothing is queued.
  SecretVaultTest() : work(asio::make_work_guard(io)), core([this] { io.run(); }) {}
  ~SecretVaultTest() override {
    // The thread has to be joined in this body. Afterwards the members go in reverse order:
    // `store`, the finished thread, `host` with its answering threads, and `io` last.
    work.reset();
    io.stop();
    core.join();
  }

  // Runs `op` on the core thread and waits for it (bounded, so a lost reply fails the test).
  template <typename T>
  T await(asio::awaitable<T> op) {
    // use_future carries both outcomes: get() returns the value or rethrows, on the test thread,
    // what the coroutine threw. The failure tests rely on that.
    auto future = asio::co_spawn(io, std::move(op), asio::use_future);
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      throw std::runtime_error("no answer within 10 s");
    }
    return future.get();
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  SecretHost host;  // joins its answering threads while `io` still exists
  std::thread core;
  SecretVault store{io, host};
};

TEST_F(SecretVaultTest, NamesReachTheHostWithThePrefix) {
  await(store.setString("session", "v"));
  EXPECT_EQ(await(store.getString("session")), "v");
  await(store.remove("session"));
  EXPECT_EQ(await(store.getString("session")), std::nullopt);
  const auto calls = host.callsSoFar();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].cmd, "secret_set");
  EXPECT_EQ(calls[0].args, json({{"name", "kestrel.session"}, {"value", "v"}}));
  EXPECT_EQ(calls[1].cmd, "secret_get");
  EXPECT_EQ(calls[1].args, json({{"name", "kestrel.session"}}));
  EXPECT_EQ(calls[2].cmd, "secret_delete");
  EXPECT_EQ(calls[2].args, json({{"name", "kestrel.session"}}));
}

TEST_F(SecretVaultTest, FailuresPassToTheCallerWithTheHostsText) {
  host.failWith =
      "Platform secure storage failure: No DBus session or Secret Service provider found";
  for (int op = 0; op < 4; ++op) {
    SCOPED_TRACE(op);
    try {
      if (op == 0) await(store.getString("session"));
      if (op == 1) await(store.setString("session", "v"));
      if (op == 2) await(store.remove("session"));
      if (op == 3) await(store.writeSession({"u1", "t1", std::nullopt}));
      ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), *host.failWith);
    }
  }
}

TEST_F(SecretVaultTest, ReplyThatIsNotTextReadsAsAbsent) {
  // The host reports success but hands back an object where text is expected; the vault treats it
  // like a missing value.
  host.getAnswer = json({{"token", "t"}});
  EXPECT_EQ(await(store.getString("session")), std::nullopt);
}

TEST_F(SecretVaultTest, ReadSessionNeverFails) {
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    std::optional<Session> expected;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt},
      {"not JSON", "eyJhbGciOi", std::nullopt},
      {"cut short", R"({"userId":"u1","token":)", std::nullopt},
      {"not an object", R"(["u1","t1"])", std::nullopt},
      {"no token", R"({"userId":"u1"})", std::nullopt},
      {"numeric user", R"({"userId":7,"token":"t1"})", std::nullopt},
      {"expiry of another type", R"({"userId":"u1","token":"t1","tokenExpiresAt":5})",
       std::nullopt},
      {"no expiry", R"({"userId":"u1","token":"t1"})", Session{"u1", "t1", std::nullopt}},
      {"null expiry", R"({"userId":"u1","token":"t1","tokenExpiresAt":null})",
       Session{"u1", "t1", std::nullopt}},
      {"full", R"({"userId":"u1","token":"t1","tokenExpiresAt":"2026-12-31T10:00:00.000Z"})",
       Session{"u1", "t1", "2026-12-31T10:00:00.000Z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.stored.clear();
    if (c.stored) host.stored["kestrel.session"] = *c.stored;
    // A shared vault would answer from the record it kept after an earlier case and not see the
    // text stored for this one.
    SecretVault fresh{io, host};  // each case as the first read after a start
    EXPECT_EQ(await(fresh.readSession()), c.expected);
  }

  // `store` has read nothing yet, because the loop used its own vaults, so this read goes to the
  // host. The failure is not kept, and the next read meets a successful reply that is a number,
  // not text.
  host.failWith = "Couldn't access platform secure storage: Secret Service: object locked";
  EXPECT_EQ(await(store.readSession()), std::nullopt);
  host.failWith.reset();
  host.getAnswer = 42;
  EXPECT_EQ(await(store.readSession()), std::nullopt);
}

TEST_F(SecretVaultTest, WriteSessionStoresTheRecordAsJsonText) {
  await(store.writeSession({"u1", "t1", "2026-12-31T10:00:00.000Z"}));
  // Compares the exact text, so field order counts too: a plain nlohmann::json object would sort
  // the names and put token before userId.
  EXPECT_EQ(host.stored.at("kestrel.session"),
            R"({"userId":"u1","token":"t1","tokenExpiresAt":"2026-12-31T10:00:00.000Z"})");
  EXPECT_EQ(await(store.readSession()), (Session{"u1", "t1", "2026-12-31T10:00:00.000Z"}));

  // Without an expiry the field is left out, not written as null.
  await(store.writeSession({"u2", "t\"2", std::nullopt}));
  EXPECT_EQ(host.stored.at("kestrel.session"), R"({"userId":"u2","token":"t\"2"})");
  EXPECT_EQ(await(store.readSession()), (Session{"u2", "t\"2", std::nullopt}));
}

TEST_F(SecretVaultTest, UpdateSessionTokenRewritesTheRecordAndTellsTheListener) {
  std::vector<std::string> given;
  store.onTokenRenewed.add([&](const std::string& token) { given.push_back(token); });
  await(store.writeSession({"u1", "old", "2026-01-01T00:00:00.000Z"}));

  await(store.updateSessionToken("new", "2026-02-01T00:00:00.000Z"));
  EXPECT_EQ(await(store.readSession()), (Session{"u1", "new", "2026-02-01T00:00:00.000Z"}));
  // A renewal without an expiry drops the old one: that token is never renewed.
  await(store.updateSessionToken("newer", std::nullopt));
  EXPECT_EQ(await(store.readSession()), (Session{"u1", "newer", std::nullopt}));
  EXPECT_EQ(given, (std::vector<std::string>{"new", "newer"}));
}

TEST_F(SecretVaultTest, UpdateSessionTokenAfterSignOutWritesNothing) {
  std::vector<std::string> given;
  // First no record, then one that cannot be read as a session. Both count as signed out, so a
  // late renewal must not bring a session back.
  for (const std::optional<std::string>& stored :
       {std::optional<std::string>{}, std::optional<std::string>{"not json"}}) {
    host.stored.clear();
    if (stored) host.stored["kestrel.session"] = *stored;
    SecretVault fresh{io, host};
    fresh.onTokenRenewed.add([&](const std::string& token) { given.push_back(token); });
    await(fresh.updateSessionToken("new", std::nullopt));
    for (const auto& call : host.callsSoFar()) EXPECT_NE(call.cmd, "secret_set");
    // An unreadable record is left as it is: the count stays 1 for "not json" and 0 when nothing
    // was stored.
    EXPECT_EQ(host.stored.count("kestrel.session"), stored ? 1u : 0u);
  }
  EXPECT_TRUE(given.empty());
}

// The record is the core's alone, so it is read from the keyring once; what
// did not surely land (a failed read or write) is asked for again.
TEST_F(SecretVaultTest, TheRecordIsReadOnceAndKeptInStepWithWrites) {
  auto gets = [&] {
    int n = 0;
    for (const auto& call : host.callsSoFar()) n += call.cmd == "secret_get";
    return n;
  };
  host.stored["kestrel.session"] = R"({"userId":"u1","token":"t1"})";
  EXPECT_EQ(await(store.readSession()), (Session{"u1", "t1", std::nullopt}));
  EXPECT_EQ(await(store.readSession()), (Session{"u1", "t1", std::nullopt}));
  EXPECT_EQ(gets(), 1);

  await(store.updateSessionToken("t2", "2027-01-01T00:00:00.000Z"));
  EXPECT_EQ(await(store.readSession()), (Session{"u1", "t2", "2027-01-01T00:00:00.000Z"}));
  // Still one: the update took the user id from the kept record, and the read after it saw the new
  // token without asking the host.
  EXPECT_EQ(gets(), 1);

  host.failWith = "object locked";
  // After a failed write the vault cannot tell what the keyring holds, so it drops its copy. The
  // next read is the second secret_get and fails too; the one after the reset is the third and
  // finds t2, because the failed write never changed `stored`.
  EXPECT_THROW(await(store.writeSession({"u1", "t3", std::nullopt})), std::runtime_error);
  EXPECT_EQ(await(store.readSession()), std::nullopt);  // the keyring could not say
  host.failWith.reset();
  EXPECT_EQ(await(store.readSession()), (Session{"u1", "t2", "2027-01-01T00:00:00.000Z"}));
  EXPECT_EQ(gets(), 3);

  await(store.remove(SecretVault::kSessionName));
  EXPECT_EQ(await(store.readSession()), std::nullopt);
  // A successful remove already tells the vault that no record exists, so the last read needed no
  // fourth secret_get.
  EXPECT_EQ(gets(), 3);
}

TEST_F(SecretVaultTest, HostRepliesResumeOnTheCoreThread) {
  auto op = [this]() -> asio::awaitable<std::thread::id> {
    std::string cmd = "secret_get";
    json args{{"name", "kestrel.x"}};
    co_await runtime::callHost(io, host, std::move(cmd), std::move(args));
    co_return std::this_thread::get_id();
  };
  // The host answers from a thread of its own, so equal ids mean that callHost moved the
  // continuation back to the io_context.
  EXPECT_EQ(await(op()), core.get_id());
}

TEST_F(SecretVaultTest, ARequestTheHostDropsStillEndsTheWait) {
  host.dropNext = true;
  // Destroying the callback uncalled has to complete the wait as a failed reply; otherwise the
  // coroutine would hang and await would throw after 10 s.
  const Reply reply = await(runtime::callHost(io, host, "secret_get", json{{"name", "kestrel.x"}}));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "The host did not answer");
}

}  // namespace
}  // namespace kestrel::account
