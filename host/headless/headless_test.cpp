// Drives the real kestrel-core binary through its stdin/stdout, as benchmarks
// and integration tests do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/testing/core_process.h"
#include "core/testing/test_support.h"

namespace {

using json = nlohmann::json;
using kestrel::testing::CoreProcess;
namespace fs = std::filesystem;

// Gives each test its own temporary data home, so stored keys never carry over from one test to
// another. Each test starts its own process from these options.
class HeadlessTest : public ::testing::Test {
 protected:
  // Builds the arguments of a "core" command: the store is the target, and the operation's own
  // arguments are nested one level down.
  json kv(const std::string& op, json args) {
    return {{"target", "kv"}, {"op", op}, {"args", std::move(args)}};
  }

  kestrel::testing::TempDir dir;
  // Members are initialised in declaration order, so dir must stay above home, and home above
  // options.
  const fs::path home = dir.path();
  const CoreProcess::Options options = CoreProcess::withDataHome(home.string());
};

TEST_F(HeadlessTest, KvRoundTripInTheDataFolder) {
  CoreProcess core(options);
  EXPECT_EQ(core.call(1, "core", kv("write", {{"key", "kestrel.onboarded"}, {"value", "1"}})),
            json({{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(core.call(2, "core", kv("read", {{"key", "kestrel.onboarded"}})),
            json({{"id", 2}, {"ok", "1"}}));
  EXPECT_EQ(core.call(3, "core", kv("remove", {{"key", "kestrel.onboarded"}}))["ok"], nullptr);
  // Reading a removed key is a success with null, not an error.
  EXPECT_EQ(core.call(4, "core", kv("read", {{"key", "kestrel.onboarded"}})),
            json({{"id", 4}, {"ok", nullptr}}));
  // Shows that the store was created under the given data home and not in the user's real one.
  EXPECT_TRUE(fs::exists(home / "ng.kestrelapp.desktop" / "device.db"));
  EXPECT_EQ(core.call(5, "quit"), json({{"id", 5}, {"ok", nullptr}}));
  EXPECT_EQ(core.wait(), 0);
}

TEST_F(HeadlessTest, UnknownTargetsOperationsAndCommandsAnswerClearErrors) {
  CoreProcess core(options);
  auto target = core.call(1, "core", {{"target", "foo"}, {"op", "read"}});
  ASSERT_TRUE(target.contains("error")) << target;
  // Errors from the core are themselves JSON text inside the "error" string, hence the second
  // parse. Host command errors, as for id 3 below, are plain text.
  EXPECT_EQ(json::parse(target["error"].get<std::string>()),
            json({{"name", "Error"}, {"message", "Unknown target: foo"}}));
  auto op = core.call(2, "core", kv("frobnicate", json::object()));
  ASSERT_TRUE(op.contains("error")) << op;
  EXPECT_EQ(json::parse(op["error"].get<std::string>())["message"],
            "Unknown operation: kv.frobnicate");
  EXPECT_EQ(core.call(3, "plugin:window|close"),
            json({{"id", 3}, {"error", "command plugin:window|close not allowed"}}));
  // The same process still answers normally after three errors.
  EXPECT_EQ(core.call(4, "plugin:app|version"), json({{"id", 4}, {"ok", "1.0.0"}}));
}

TEST_F(HeadlessTest, MalformedLinesAnswerAnErrorAndTheProcessGoesOn) {
  CoreProcess core(options);
  core.sendRaw("this is not json");
  EXPECT_EQ(core.next(),
            json({{"id", nullptr}, {"error", "Malformed line: expected a JSON object"}}));
  // An array is valid JSON but not an object, so it gets the same message as text that does not
  // parse.
  core.sendRaw("[1,2]");
  EXPECT_EQ(core.next()["error"], "Malformed line: expected a JSON object");
  // Here the object could be read, so its id 7 comes back, unlike the null id above.
  core.sendRaw(R"({"id":7,"cmd":42})");
  EXPECT_EQ(core.next(), json({{"id", 7}, {"error", "Malformed line: \"cmd\" must be a string"}}));
  // An id may be a string and is echoed unchanged. The error text comes from an exception that
  // handleLine turns into a reply.
  core.sendRaw(R"({"id":"a","cmd":"link","args":{"url":5}})");
  EXPECT_EQ(
      core.next(),
      json({{"id", "a"}, {"error", "Missing or invalid argument \"url\": expected a string"}}));
  core.sendRaw(R"({"id":8,"cmd":"network","args":{"online":"yes"}})");
  EXPECT_EQ(core.next()["id"], 8);
  EXPECT_EQ(core.call(9, "network", {{"online", false}}), json({{"id", 9}, {"ok", nullptr}}));
  EXPECT_EQ(core.call(10, "plugin:app|version")["ok"], "1.0.0");
}

TEST_F(HeadlessTest, LinkEmitsTheEventAndGetCurrentAnswersIt) {
  CoreProcess core(options);
  // Before any link has arrived the current link is null.
  EXPECT_EQ(core.call(1, "plugin:deep-link|get_current"), json({{"id", 1}, {"ok", nullptr}}));
  // A web address is not accepted as a link here, so the answer is false and no event follows.
  EXPECT_EQ(core.call(2, "link", {{"url", "https://example.com/b/ABC123"}}),
            json({{"id", 2}, {"ok", false}}));
  EXPECT_EQ(core.call(3, "link", {{"url", "kestrelapp://b/abc123"}}),
            json({{"id", 3}, {"ok", true}}));
  // A link far longer than any the app makes is not taken, nor handed to the page.
  EXPECT_EQ(core.call(5, "link", {{"url", "kestrelapp://b/" + std::string(1u << 20, 'A')}}),
            json({{"id", 5}, {"ok", false}}));
  // Three links were sent but one event came out, which shows that the two refused ones were not
  // announced.
  EXPECT_EQ(core.eventsNamed("deep-link://new-url"),
            std::vector<json>{json::array({"kestrelapp://b/abc123"})});
  // The oversized link was sent after the accepted one, so this also shows that a refused link
  // does not replace the stored one.
  EXPECT_EQ(core.call(4, "plugin:deep-link|get_current"),
            json({{"id", 4}, {"ok", {"kestrelapp://b/abc123"}}}));
}

TEST_F(HeadlessTest, ShellOpenRefusesLocalFilesAndReportsWebAddresses) {
  CoreProcess core(options);
  auto refused = core.call(1, "plugin:shell|open", {{"path", "file:///etc/passwd"}});
  EXPECT_TRUE(refused.contains("error")) << refused;
  // A refusal must leave no event, since the event stands for an address that would have been
  // opened.
  EXPECT_TRUE(core.eventsNamed("shell-open").empty());
  EXPECT_EQ(core.call(2, "plugin:shell|open", {{"path", "https://example.com"}}),
            json({{"id", 2}, {"ok", nullptr}}));
  const std::vector<json> opened{{{"path", "https://example.com"}}};
  EXPECT_EQ(core.eventsNamed("shell-open"), opened);
}

TEST_F(HeadlessTest, EndOfInputQuitsAfterAnsweringWhatWasAsked) {
  CoreProcess core(options);
  // The replies are deliberately left unread, so requests can still be running when the input
  // closes.
  for (int id = 1; id <= 20; ++id) {
    core.send({{"id", id},
               {"cmd", "core"},
               {"args", kv("write", {{"key", std::to_string(id)}, {"value", "v"}})}});
  }
  // No "quit" is sent; the end of input alone must lead to the same orderly finish.
  core.closeInput();
  std::vector<int> answered;
  // A null line marks the end of the output. Lines without "ok" are not counted, so a failed write
  // would leave fewer than 20.
  for (json line = core.next(); !line.is_null(); line = core.next()) {
    if (line.contains("ok")) answered.push_back(line["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), 20u);
  EXPECT_EQ(core.wait(), 0);
}

TEST_F(HeadlessTest, NetworkCommandFeedsTheNetworkStore) {
  CoreProcess core(options);
  const json network = {{"target", "network"}};
  // The state can be read before "init" and starts as online.
  EXPECT_EQ(core.call(1, "core_state", network)["ok"]["isOnline"], true);
  EXPECT_EQ(core.call(2, "core", {{"target", "network"}, {"op", "init"}, {"args", json::object()}}),
            json({{"id", 2}, {"ok", nullptr}}));
  EXPECT_EQ(core.call(3, "network", {{"online", false}}), json({{"id", 3}, {"ok", nullptr}}));
  EXPECT_EQ(
      core.call(4, "core_state", network),
      json({{"id", 4},
            {"ok", {{"isOnline", false}, {"connectionType", "unknown"}, {"isMetered", false}}}}));
  // The page's mirror hears of it through a state event.
  auto offlineEvent = [&] {
    for (const auto& payload : core.eventsNamed("core://state")) {
      // Other targets and earlier states use the same event name, so both the target and the value
      // are checked.
      if (payload["target"] == "network" && payload["state"]["isOnline"] == false) return true;
    }
    return false;
  };
  // The state event may come after the reply to "network", so more lines are read until it appears
  // or the output ends. Testing offlineEvent first avoids waiting for another line when the event
  // has already been read.
  for (json line; !offlineEvent() && !(line = core.next()).is_null();) {
  }
  EXPECT_TRUE(offlineEvent());
  EXPECT_EQ(core.call(5, "network", {{"online", true}})["ok"], nullptr);
  // Going back online checks that the command works in both directions.
  EXPECT_EQ(core.call(6, "core_state", network)["ok"]["isOnline"], true);
}

}  // namespace
