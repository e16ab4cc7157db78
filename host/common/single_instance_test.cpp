/*
 * Runs several instances inside one process against a private bus daemon and checks who becomes
 * primary, what is handed over and on which thread. Since claim() blocks until the owner answers,
 * claimElsewhere() puts the later claim on a worker while the test thread runs the main context
 * that serves the first instance. One test uses no daemon and checks the fallback when the session
 * bus cannot be reached.
 */
#include "host/common/single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "host/common/app_config.h"

namespace kestrel::host {
namespace {

// A private bus daemon for each test; every instance gets its own connection,
// as separate processes would.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  GDBusConnection* connect() {
    GError* error = nullptr;
    // The message-bus flag registers the connection with the daemon, giving it a unique name of
    // its own. On one shared connection a second claim would be told it already owns the name and
    // would come out as Primary.
    auto* c = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(c, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    return c;
  }
  // Claims on a worker thread while this thread serves the first instance.
  SingleInstance::Outcome claimElsewhere(SingleInstance& second, GDBusConnection* connection,
                                         const std::vector<std::string>& argv,
                                         const std::string& cwd) {
    // Atomic because the worker sets it while this thread polls it; `outcome` is a plain variable
    // and is read only after the join.
    std::atomic<bool> done = false;
    SingleInstance::Outcome outcome{};
    std::thread worker([&] {
      outcome = second.claim(argv, cwd, connection);
      done = true;
      // The loop below may be blocked with no event due; without this wakeup it might never see
      // that `done` has changed.
      g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    worker.join();
    // Dispatches what is still pending without blocking, so the caller's checks come after it.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return outcome;
  }

  GTestDBus* bus_ = nullptr;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsArgvAndCwdToTheFirst) {
  struct Received {
    std::vector<std::string> argv;
    std::string cwd;
    // Kept to show that the callback runs on the thread that claimed, not on the worker.
    std::thread::id thread;
  };
  std::vector<Received> received;
  GDBusConnection* a = connect();
  GDBusConnection* b = connect();
  {
    SingleInstance first([&](const std::vector<std::string>& argv, const std::string& cwd) {
      received.push_back({argv, cwd, std::this_thread::get_id()});
    });
    EXPECT_EQ(first.claim({"/usr/bin/kestrel"}, "/", a), SingleInstance::Outcome::Primary);

    bool secondCalled = false;
    SingleInstance second(
        [&](const std::vector<std::string>&, const std::string&) { secondCalled = true; });
    const std::vector<std::string> argv{"/usr/bin/kestrel",
                                        "kestrelapp://auth/callback?state=s&code=c"};
    EXPECT_EQ(claimElsewhere(second, b, argv, "/home/student"),
              SingleInstance::Outcome::SecondLaunch);

    ASSERT_EQ(received.size(), 1u);
    // The whole command line arrives, program name included.
    EXPECT_EQ(received[0].argv, argv);
    EXPECT_EQ(received[0].cwd, "/home/student");
    EXPECT_EQ(received[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(secondCalled);

    // The second launch left nothing behind: a third one still reaches the first.
    GDBusConnection* c = connect();
    // An empty callback is enough here, as this instance never serves a launch.
    SingleInstance third(nullptr);
    EXPECT_EQ(claimElsewhere(third, c, {"/usr/bin/kestrel"}, "/tmp"),
              SingleInstance::Outcome::SecondLaunch);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].argv, std::vector<std::string>{"/usr/bin/kestrel"});
    g_object_unref(c);
  }
  g_object_unref(a);
  g_object_unref(b);
}

TEST_F(SingleInstanceTest, NameIsFreeAgainAfterTheFirstExits) {
  GDBusConnection* a = connect();
  {
    SingleInstance first(nullptr);
    EXPECT_EQ(first.claim({"kestrel"}, "/", a), SingleInstance::Outcome::Primary);
  }
  // The destructor unregisters the object but does not release the name; the bus frees it when the
  // connection closes, as it would at process exit.
  g_dbus_connection_close_sync(a, nullptr, nullptr);
  g_object_unref(a);
  GDBusConnection* b = connect();
  SingleInstance next(nullptr);
  EXPECT_EQ(next.claim({"kestrel"}, "/", b), SingleInstance::Outcome::Primary);
  g_object_unref(b);
}

// Sends a single string where the interface declares a string array and a string. GDBus answers
// with an error on the receiving side, so `calls` stays 0.
TEST_F(SingleInstanceTest, WrongArgumentTypesAreRefusedByTheBus) {
  GDBusConnection* a = connect();
  GDBusConnection* b = connect();
  int calls = 0;
  SingleInstance first([&](const std::vector<std::string>&, const std::string&) { ++calls; });
  ASSERT_EQ(first.claim({"kestrel"}, "/", a), SingleInstance::Outcome::Primary);
  GError* error = nullptr;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    GVariant* reply = g_dbus_connection_call_sync(
        b, std::string(config::kBusName).c_str(), std::string(config::kBusObjectPath).c_str(),
        std::string(config::kBusInterface).c_str(), std::string(config::kBusMethod).c_str(),
        g_variant_new("(s)", "kestrelapp://x"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error);
    if (reply) g_variant_unref(reply);
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  EXPECT_NE(error, nullptr);
  g_clear_error(&error);
  EXPECT_EQ(calls, 0);
  // `first` still holds the reference it took in claim(), so the connection outlives this unref.
  g_object_unref(a);
  g_object_unref(b);
}

TEST(SingleInstanceNoBus, RunsAloneWithoutASessionBus) {
  const char* old = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because changing the environment may invalidate the pointer from g_getenv.
  const std::string saved = old ? old : "";
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-bus", TRUE);
  SingleInstance lone(nullptr);
  EXPECT_EQ(lone.claim({"kestrel"}, "/"), SingleInstance::Outcome::NoBus);
  if (old) {
    g_setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), TRUE);
  } else {
    // An unset variable is restored as unset, which is not the same as an empty one.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace kestrel::host
