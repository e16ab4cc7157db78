// The stories store against the real dev server: two students, one posting
// Study Proof and one watching it, each with their own store.
#include "core/stories/stories_store.h"

#include <gtest/gtest.h>

#include "core/net/base64.h"
#include "core/runtime/errors.h"
#include "core/testing/bank_rig.h"

namespace kestrel::stories {
namespace {

using namespace std::chrono_literals;
using testing::CoreRig;
using testing::DevServerProcess;
using testing::drive;

// A real 1×1 PNG: the server checks a photo's first bytes, not its name.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg"
    "==";

std::string encodeBase64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += alphabet[(n >> k) & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

testing::SignedIn student(const DevServerProcess& server, const std::string& email) {
  const json reply = server.signIn(email);
  return {reply.at("token"), reply.at("account").at("user").at("id"), reply.at("account")};
}

struct Student {
  Student(const DevServerProcess& server, const testing::SignedIn& session)
      : rig(server, session), store({rig.io.get_executor(), rig.notifier, rig.timers, rig.api}) {
    store.registerOperations(rig.table);
    rig.onState = [this](const json& payload) {
      if (payload.value("target", "") != "stories") return;
      const json percent = payload["state"]["uploadPercent"];
      if (percent.is_number()) percents.push_back(percent.get<int>());
    };
  }

  json call(const std::string& op, json args = json::object()) {
    return drive(rig.io,
                 rig.table.run("core", {{"target", "stories"}, {"op", op}, {"args", args}}));
  }

  json failure(const std::string& op, json args = json::object()) {
    try {
      call(op, std::move(args));
    } catch (...) {
      return json::parse(runtime::encodeError(std::current_exception()));
    }
    ADD_FAILURE() << op << " did not fail";
    return nullptr;
  }

  json state() { return store.snapshot(); }

  // Lets the loop run for `delay` (timers and spawned work included).
  void wait(std::chrono::milliseconds delay) {
    drive(rig.io,
          [this, delay]() -> boost::asio::awaitable<void> { co_await rig.timers.sleep(delay); }());
  }

  json post(const std::string& caption, const std::string& image = kPngBase64) {
    return call("publish", {{"image", image},
                            {"filename", "proof.png"},
                            {"caption", caption},
                            {"subject", "physics"},
                            {"stats", {{"questions", 20}, {"accuracy", 85}, {"score", nullptr}}}});
  }

  // Another author's group (each test has at most one other author posting), or null.
  json other() {
    const json groups = state()["groups"];
    for (const auto& group : groups)
      if (!group["user"]["is_me"]) return group;
    return nullptr;
  }

  CoreRig rig;
  StoriesStore store;
  std::vector<int> percents;
};

class StoriesStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new DevServerProcess();
    std::vector<std::string> emails{"ada@example.com", "bayo@example.com"};
    ada = new testing::SignedIn(student(*server, emails[0]));
    bayo = new testing::SignedIn(student(*server, emails[1]));
    // Blocked by bayo in one test, so kept apart from the others.
    cleo = new testing::SignedIn(student(*server, "cleo@example.com"));
  }
  static void TearDownTestSuite() {
    delete ada;
    delete bayo;
    delete cleo;
    delete server;
  }
  void SetUp() override { server->post("/_dev/stories", {{"review_delay_ms", 0}}); }
  void TearDown() override {
    server->clearFaults();
    // Each test starts from an empty feed: what was posted goes.
    for (auto* who : {&a, &b}) {
      who->call("fetch");
      const json groups = who->state()["groups"];
      for (const auto& group : groups)
        if (group["user"]["is_me"])
          for (const auto& story : group["stories"]) who->call("remove", {{"id", story["id"]}});
    }
  }

  static DevServerProcess* server;
  static testing::SignedIn* ada;
  static testing::SignedIn* bayo;
  static testing::SignedIn* cleo;
  Student a{*server, *ada};
  Student b{*server, *bayo};
};

DevServerProcess* StoriesStoreTest::server = nullptr;
testing::SignedIn* StoriesStoreTest::ada = nullptr;
testing::SignedIn* StoriesStoreTest::bayo = nullptr;
testing::SignedIn* StoriesStoreTest::cleo = nullptr;

TEST_F(StoriesStoreTest, APhotoGoesFromPendingToSeenAndCheered) {
  server->post("/_dev/stories", {{"review_delay_ms", 3600000}});
  const json posted = a.post("  Organic chem, day 3");
  EXPECT_EQ(posted["status"], "pending");
  EXPECT_EQ(posted["caption"], "Organic chem, day 3");
  EXPECT_EQ(posted["subject"], "physics");
  EXPECT_EQ(posted["stats"], json({{"questions", 20}, {"accuracy", 85}}));
  // Appended at once as the student's own group, first.
  json mine = a.state()["groups"][0];
  EXPECT_TRUE(mine["user"]["is_me"]);
  EXPECT_EQ(mine["stories"].back()["id"], posted["id"]);
  EXPECT_TRUE(a.state()["hasPending"]);
  EXPECT_TRUE(a.state()["uploadPercent"].is_null());
  ASSERT_FALSE(a.percents.empty());
  EXPECT_EQ(a.percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(a.percents.begin(), a.percents.end()));

  // Under review the others do not see it.
  b.call("fetch");
  EXPECT_TRUE(b.other().is_null()) << b.state().dump();

  server->post("/_dev/stories", {{"id", posted["id"]}, {"verdict", "approved"}});
  b.call("fetch");
  json theirs = b.other();
  ASSERT_TRUE(theirs.is_object()) << b.state().dump();
  EXPECT_TRUE(theirs["has_unseen"]);
  EXPECT_EQ(b.state()["unseenCount"], 1);

  // Cheering twice with the same emoji takes the cheer back; a third time keeps it.
  const json id = posted["id"];
  EXPECT_EQ(b.call("react", {{"id", id}, {"emoji", "🔥"}}), "🔥");
  EXPECT_TRUE(b.call("react", {{"id", id}, {"emoji", "🔥"}}).is_null());
  EXPECT_EQ(b.call("react", {{"id", id}, {"emoji", "💪"}}), "💪");

  b.call("markSeen", {{"id", id}});
  EXPECT_TRUE(b.other()["stories"][0]["seen"]);
  b.call("closeViewer");  // flushes the marks at once
  EXPECT_FALSE(b.other()["has_unseen"]);
  EXPECT_EQ(b.state()["unseenCount"], 0);

  a.call("fetch");
  const json seen = a.state()["groups"][0]["stories"].back();
  EXPECT_EQ(seen["views"], 1);
  EXPECT_EQ(seen["reactions"], json({{"💪", 1}, {"📚", 0}, {"🔥", 0}}));
  EXPECT_FALSE(a.state()["hasPending"]);
}

TEST_F(StoriesStoreTest, ViewsOfAQuickRunGoOutAsOneRequest) {
  std::vector<json> ids;
  for (const char* caption : {"one", "two", "three"}) ids.push_back(a.post(caption)["id"]);
  b.call("fetch");
  // The one request fails on purpose: had the marks gone one by one, the later ones would count.
  server->fault("/api/stories/views", 500);
  for (const auto& id : ids) b.call("markSeen", {{"id", id}});
  b.wait(2000ms);
  a.call("fetch");
  const json unsent = a.state()["groups"][0]["stories"];
  for (const auto& story : unsent) EXPECT_EQ(story["views"], 0);

  // A new run after the failure is not mixed with the dropped ids.
  b.call("fetch");
  EXPECT_TRUE(b.other()["has_unseen"]);
  for (const auto& id : ids) b.call("markSeen", {{"id", id}});
  b.wait(500ms);
  a.call("fetch");
  EXPECT_EQ(a.state()["groups"][0]["stories"][0]["views"], 0) << "sent before the wait ran out";
  b.wait(1500ms);
  a.call("fetch");
  const json counted = a.state()["groups"][0]["stories"];
  for (const auto& story : counted) EXPECT_EQ(story["views"], 1);
}

TEST_F(StoriesStoreTest, ReportTakesTheStoryOutAndBlockTakesTheAuthorOut) {
  Student c{*server, *cleo};
  const json first = c.post("first");
  const json second = c.post("second");
  b.call("fetch");
  ASSERT_EQ(b.other()["stories"].size(), 2u);

  b.call("openGroup", {{"index", 0}});
  b.call("report", {{"id", first["id"]}, {"reason", "not_study"}});
  ASSERT_EQ(b.other()["stories"].size(), 1u);
  EXPECT_EQ(b.other()["stories"][0]["id"], second["id"]);
  // The viewer shows what is now at its place.
  EXPECT_EQ(b.state()["viewer"], json({{"groupIndex", 0}, {"storyIndex", 0}}));

  b.call("blockAuthor", {{"id", second["id"]}});
  EXPECT_TRUE(b.other().is_null());
  EXPECT_TRUE(b.state()["viewer"].is_null()) << "nothing left at its place";
  b.call("fetch");
  EXPECT_TRUE(b.other().is_null()) << "the server keeps them apart too";

  // A reason the server does not know never leaves the machine.
  EXPECT_EQ(b.failure("report", {{"id", first["id"]}, {"reason", "boring"}})["name"], "Error");
}

TEST_F(StoriesStoreTest, UploadFailuresCarryTheirTextsAndLeaveTheFeedAlone) {
  // Over the photo limit, and a 2.5 MB photo over the whole request's limit,
  // which the server refuses before taking the body: both with its message.
  const std::string png = *net::decodeBase64(kPngBase64);
  const std::vector<std::pair<std::size_t, std::string>> tooBig{
      {1'950'000, "That photo is too large. Try a smaller one."},
      {2'500'000, "The request is too large."}};
  for (const auto& [size, message] : tooBig) {
    std::string big = png;
    big.resize(size, '\0');
    const json refused =
        a.failure("publish", {{"image", encodeBase64(big)}, {"filename", "proof.png"}});
    EXPECT_EQ(refused["name"], "ApiError") << size;
    EXPECT_EQ(refused["status"], 413) << size;
    EXPECT_EQ(refused["message"], message) << size;
  }

  // No connection.
  server->fault("/api/stories", 0, 1, /*drop=*/true);
  const json cut = a.failure("publish", {{"image", kPngBase64}, {"filename", "proof.png"}});
  EXPECT_EQ(cut["status"], 0);
  EXPECT_EQ(cut["message"], "Could not reach Kestrel. Check your connection.");

  // A refusal without a message.
  server->lie("/api/stories", "{}", 1, 502);
  const json bare = a.failure("publish", {{"image", kPngBase64}, {"filename", "proof.png"}});
  EXPECT_EQ(bare["message"], "Upload failed (502)");

  EXPECT_TRUE(a.state()["groups"].empty());
  EXPECT_TRUE(a.state()["uploadPercent"].is_null());
  // Only the names prepared photos go by reach a part header.
  EXPECT_EQ(a.failure("publish", {{"image", kPngBase64}, {"filename", "x\"\r\nEvil: 1"}})["name"],
            "Error");
}

TEST_F(StoriesStoreTest, AFailedFetchKeepsTheGroupsAndSaysOffline) {
  a.post("kept");
  b.call("fetch");
  ASSERT_FALSE(b.other().is_null());
  server->fault("/api/stories", 0, 1, /*drop=*/true);
  b.call("fetch");
  EXPECT_EQ(b.state()["error"], "offline");
  EXPECT_FALSE(b.other().is_null());
  EXPECT_FALSE(b.state()["loading"]);

  server->fault("/api/stories", 503);
  b.call("fetch");
  EXPECT_EQ(b.state()["error"], "The server is busy. Try again shortly.");
  b.call("fetch");
  EXPECT_TRUE(b.state()["error"].is_null());
}

TEST_F(StoriesStoreTest, AFailedReactionGoesBack) {
  const json posted = a.post("cheer me");
  b.call("fetch");
  server->fault("/api/stories/" + posted["id"].get<std::string>() + "/react", 500);
  EXPECT_EQ(b.failure("react", {{"id", posted["id"]}, {"emoji", "📚"}})["status"], 500);
  EXPECT_TRUE(b.other()["stories"][0]["my_reaction"].is_null());
}

TEST_F(StoriesStoreTest, SignOutDropsTheFeedDialogsAndUnsentViews) {
  const json posted = a.post("gone with the student");
  b.call("fetch");
  b.call("markSeen", {{"id", posted["id"]}});
  b.call("openComposer", {{"prefill", {{"caption", "Won \"Physics\""}}}});
  EXPECT_TRUE(b.state()["composerOpen"]);
  b.rig.table.resetStores();
  const json s = b.state();
  EXPECT_TRUE(s["groups"].empty());
  EXPECT_FALSE(s["loaded"]);
  EXPECT_FALSE(s["composerOpen"]);
  EXPECT_TRUE(s["composerPrefill"].is_null());
  b.wait(2000ms);
  a.call("fetch");
  EXPECT_EQ(a.state()["groups"][0]["stories"][0]["views"], 0);
}

TEST_F(StoriesStoreTest, OpeningAGroupStartsAtItsFirstUnseenStory) {
  const json first = a.post("first");
  const json second = a.post("second");
  b.call("fetch");
  b.call("markSeen", {{"id", first["id"]}});
  b.call("openGroup", {{"index", 0}});
  EXPECT_EQ(b.state()["viewer"], json({{"groupIndex", 0}, {"storyIndex", 1}}));
  // The student's own group always opens at its first story.
  a.call("fetch");
  a.call("openGroup", {{"index", 0}});
  EXPECT_EQ(a.state()["viewer"], json({{"groupIndex", 0}, {"storyIndex", 0}}));
  b.call("closeViewer");
}

}  // namespace
}  // namespace kestrel::stories
