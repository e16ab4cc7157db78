#include "host/common/host_commands.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/testing/test_support.h"

namespace kestrel::host {
namespace {

// Records the addresses it was asked to open; refuses those starting with "file:".
class RecordingEnv : public HostEnv {
 public:
  void openAddress(const std::string& address, OpenDone done) override {
    if (address.rfind("file:", 0) == 0) return done("refused: " + address);
    opened.push_back(address);
    done(std::nullopt);
  }
  std::vector<std::string> opened;
};

class HostCommandsTest : public ::testing::Test {
 protected:
  HostCommandsTest() : core({dir.str()}, host), commands(links, core, env) { core.start(); }

  Reply call(const std::string& cmd, const json& args = json::object()) {
    return testing::invokeSync(
        [&](runtime::ReplyFn done) { commands.invoke(cmd, args, std::move(done)); });
  }

  testing::TempDir dir;
  testing::RecordingHost host;
  RecordingEnv env;
  LinkState links;
  app::Core core;
  HostCommands commands;
};

TEST_F(HostCommandsTest, CommandsOutsideTheSurfaceAreRefusedByName) {
  for (const std::string cmd :
       {"plugin:window|close", "plugin:shell|execute", "plugin:deep-link|register",
        "plugin:secret|get", "secret_list", ""}) {
    SCOPED_TRACE(cmd);
    auto reply = call(cmd, {{"name", "kestrel.credential"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "command " + cmd + " not allowed");
  }
  // The surface keeps working afterwards.
  EXPECT_EQ(call("plugin:app|version").value, "1.0.0");
}

TEST_F(HostCommandsTest, VersionIgnoresArguments) {
  EXPECT_EQ(call("plugin:app|version", nullptr).value, "1.0.0");
}

TEST_F(HostCommandsTest, WrongArgumentTypesFailWithAPlainText) {
  struct Case {
    std::string cmd;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"plugin:shell|open", json::object(),
       "Missing or invalid argument \"path\": expected a string"},
      {"plugin:shell|open",
       {{"path", 42}},
       "Missing or invalid argument \"path\": expected a string"},
      {"plugin:shell|open",
       {{"path", "https://example.com"}, {"with", 3}},
       "Missing or invalid argument \"with\": expected a string"},
      {"plugin:shell|open",
       {{"path", "https://example.com"}, {"with", "/bin/sh"}},
       "opening with a chosen program is not allowed"},
      {"plugin:event|listen",
       {{"event", nullptr}},
       "Missing or invalid argument \"event\": expected a string"},
      {"plugin:event|unlisten",
       {{"event", "deep-link://new-url"}, {"eventId", "1"}},
       "Missing or invalid argument \"eventId\": expected an integer"},
      {"plugin:deep-link|get_current", "oops", "Invalid arguments: expected an object"},
      // Secret commands check their arguments and limits before the Secret
      // Service is contacted, so none of these reaches a bus.
      {"secret_get", json::object(), "Missing or invalid argument \"name\": expected a string"},
      {"secret_get", {{"name", 5}}, "Missing or invalid argument \"name\": expected a string"},
      {"secret_get", json::array({"kestrel.session"}), "Invalid arguments: expected an object"},
      {"secret_get", {{"name", "session"}}, "invalid secret name"},
      {"secret_set",
       {{"name", "kestrel.session"}},
       "Missing or invalid argument \"value\": expected a string"},
      {"secret_set",
       {{"name", "kestrel.session"}, {"value", {{"token", "t"}}}},
       "Missing or invalid argument \"value\": expected a string"},
      {"secret_set",
       {{"name", nullptr}, {"value", "v"}},
       "Missing or invalid argument \"name\": expected a string"},
      {"secret_set", {{"name", "other.session"}, {"value", "v"}}, "invalid secret name"},
      {"secret_set", {{"name", "x"}, {"value", std::string(8193, 'v')}}, "secret too large"},
      {"secret_delete",
       {{"value", "kestrel.session"}},
       "Missing or invalid argument \"name\": expected a string"},
      {"secret_delete", {{"name", "kestrel." + std::string(121, 'n')}}, "invalid secret name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args.dump());
    auto reply = call(c.cmd, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.error);
  }
  EXPECT_TRUE(env.opened.empty());
}

TEST_F(HostCommandsTest, ThePageCannotReachTheCoresCredentialRecord) {
  auto fromPage = [&](const std::string& cmd, const json& args) {
    return testing::invokeSync(
        [&](runtime::ReplyFn done) { commands.invokeForPage(cmd, args, std::move(done)); });
  };
  const json record = {{"name", "kestrel.session"}, {"value", "{\"token\":\"t\"}"}};
  for (const char* cmd : {"secret_get", "secret_set", "secret_delete"}) {
    SCOPED_TRACE(cmd);
    auto reply = fromPage(cmd, record);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "the credential record is not the page's");
  }
  // Names that reach the keyring as the record's name are refused too; the
  // others among them fail the name rule before any bus is reached.
  const std::string nul(1, '\0');
  for (const std::string& name : {"kestrel.session" + nul + "x", "kestrel.session" + nul,
                                  "kestrel.session" + nul + nul + "kestrel.other"}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    for (const char* cmd : {"secret_get", "secret_set", "secret_delete"}) {
      EXPECT_EQ(fromPage(cmd, {{"name", name}, {"value", "planted"}}).error,
                "the credential record is not the page's");
      EXPECT_EQ(call(cmd, {{"name", name}, {"value", "planted"}}).error, "invalid secret name");
    }
  }
  const std::string others[] = {"kestrel.sess" + nul + "ion", "kestrel.session\n",
                                "kestrel.session\x7f"};
  for (const std::string& name : others) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(fromPage("secret_get", {{"name", name}}).error, "invalid secret name");
  }
  // Other names go on to the usual checks (this one fails before any bus)...
  EXPECT_EQ(
      fromPage("secret_set", {{"name", "kestrel.other"}, {"value", std::string(8193, 'v')}}).error,
      "secret too large");
  // ...and the core's own path still reaches the record's checks.
  EXPECT_EQ(call("secret_set", {{"name", "kestrel.session"}}).error,
            "Missing or invalid argument \"value\": expected a string");
  // Commands other than the secret ones are the page's as before.
  EXPECT_EQ(fromPage("plugin:app|version", json::object()).value, "1.0.0");
}

TEST_F(HostCommandsTest, ShellOpenHandsTheAddressToTheEnvironment) {
  auto opened =
      call("plugin:shell|open", {{"path", "https://example.com/help"}, {"with", nullptr}});
  EXPECT_TRUE(opened.ok);
  EXPECT_EQ(opened.value, nullptr);
  EXPECT_EQ(env.opened, std::vector<std::string>{"https://example.com/help"});

  auto refused = call("plugin:shell|open", {{"path", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "refused: file:///etc/passwd");
}

// The desktop's own opener behind the command, on a machine without any opener:
// the caller (the sign-in screen) must hear the failure, not a success.
class DesktopOpenerEnv : public HostEnv {
 public:
  void openAddress(const std::string& address, OpenDone done) override {
    openWithDesktop(address, std::move(done));
  }
};

TEST(HostCommandsDesktop, NoOpenerOnTheMachineIsReportedToTheCaller) {
  testing::TempDir dir;
  testing::RecordingHost host;
  DesktopOpenerEnv env;
  LinkState links;
  app::Core core({dir.str()}, host);
  HostCommands commands(links, core, env);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  g_setenv("PATH", dir.str().c_str(), TRUE);  // an empty folder: no opener at all
  bool answered = false;
  Reply reply;
  commands.invoke("plugin:shell|open", {{"path", "https://example.com/start"}}, [&](Reply r) {
    reply = std::move(r);
    answered = true;
  });
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!answered && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_setenv("PATH", oldPath.c_str(), TRUE);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error.find("could not open the address"), std::string::npos) << reply.error;
}

TEST_F(HostCommandsTest, GetCurrentIsNullThenTheAcceptedLink) {
  auto before = call("plugin:deep-link|get_current");
  EXPECT_TRUE(before.ok);
  EXPECT_EQ(before.value, nullptr);
  links.set("kestrelapp://b/ABC123");
  EXPECT_EQ(call("plugin:deep-link|get_current").value, json::array({"kestrelapp://b/ABC123"}));
}

TEST_F(HostCommandsTest, ListenAndUnlisten) {
  const std::string event = "deep-link://new-url";
  EXPECT_FALSE(commands.hasListener(event));
  auto first = call("plugin:event|listen",
                    {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  auto second = call("plugin:event|listen",
                     {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", 8}});
  ASSERT_TRUE(first.value.is_number_integer());
  ASSERT_TRUE(second.value.is_number_integer());
  EXPECT_NE(first.value, second.value);
  EXPECT_TRUE(commands.hasListener(event));
  EXPECT_FALSE(commands.hasListener("core://state"));

  // An id under another event name removes nothing.
  EXPECT_TRUE(
      call("plugin:event|unlisten", {{"event", "core://state"}, {"eventId", first.value}}).ok);
  EXPECT_EQ(call("plugin:event|unlisten", {{"event", event}, {"eventId", first.value}}).value,
            nullptr);
  EXPECT_TRUE(commands.hasListener(event));
  call("plugin:event|unlisten", {{"event", event}, {"eventId", second.value}});
  EXPECT_FALSE(commands.hasListener(event));
  // Unknown ids are harmless.
  EXPECT_TRUE(call("plugin:event|unlisten", {{"event", event}, {"eventId", 9999}}).ok);
}

TEST_F(HostCommandsTest, CoreCommandsAreForwardedWithTheirEncodedErrors) {
  auto written = call(
      "core",
      {{"target", "kv"}, {"op", "write"}, {"args", {{"key", "kestrel.ref"}, {"value", "AB12"}}}});
  EXPECT_TRUE(written.ok);
  EXPECT_EQ(
      call("core", {{"target", "kv"}, {"op", "read"}, {"args", {{"key", "kestrel.ref"}}}}).value,
      "AB12");
  auto unknown = call("core_state", {{"target", "foo"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(json::parse(unknown.error),
            json({{"name", "Error"}, {"message", "Unknown target: foo"}}));
}

}  // namespace
}  // namespace kestrel::host
