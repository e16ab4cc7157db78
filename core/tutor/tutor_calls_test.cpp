#include "core/tutor/tutor_calls.h"

#include <gtest/gtest.h>

#include "core/runtime/errors.h"
#include "core/testing/bank_rig.h"

namespace kestrel::tutor {
namespace {

using namespace std::chrono_literals;
using testing::CoreRig;
using testing::DevServerProcess;
using testing::drive;

// The real dev server with a small bank, and a student signed in on it.
class TutorCallsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    content = new testing::TempDir();
    testing::writeBankFixture(content->path(), {{"physics", 3}}, /*withLibrary=*/false);
    server = new DevServerProcess({}, content->str());
    session = new testing::SignedIn(testing::signInDirect(*server));
  }
  static void TearDownTestSuite() {
    delete session;
    delete server;
    delete content;
  }
  void TearDown() override {
    server->clearFaults();
    server->post("/_dev/tutor", {{"available", true}});
  }

  // The call's ApiError as the page receives it.
  json failure(boost::asio::awaitable<json> call) {
    try {
      drive(rig.io, std::move(call));
    } catch (...) {
      return json::parse(runtime::encodeError(std::current_exception()));
    }
    ADD_FAILURE() << "the call did not fail";
    return nullptr;
  }

  static testing::TempDir* content;
  static DevServerProcess* server;
  static testing::SignedIn* session;
  CoreRig rig{*server, *session};
  TutorCalls tutor{rig.api};
};

testing::TempDir* TutorCallsTest::content = nullptr;
DevServerProcess* TutorCallsTest::server = nullptr;
testing::SignedIn* TutorCallsTest::session = nullptr;

TEST_F(TutorCallsTest, OpensAThreadAndGetsTheTutorsAnswer) {
  tutor.registerOperations(rig.table);
  const json thread =
      drive(rig.io, rig.table.run("core", {{"target", "tutor"},
                                           {"op", "openThread"},
                                           {"args", {{"questionId", "physics-00001"}}}}));
  ASSERT_TRUE(thread["id"].is_string());
  EXPECT_EQ(thread["messages"], json::array());

  const json message =
      drive(rig.io,
            rig.table.run(
                "core",
                {{"target", "tutor"},
                 {"op", "sendMessage"},
                 {"args", {{"threadId", thread["id"]}, {"content", "Explain this differently"}}}}));
  EXPECT_EQ(message["role"], "assistant");
  EXPECT_TRUE(message["id"].is_string());
  EXPECT_FALSE(message["content"].get<std::string>().empty());

  // Asking about the same question again gives the server's thread back with its messages.
  const json again = drive(rig.io, tutor.openThread("physics-00001"));
  EXPECT_EQ(again["id"], thread["id"]);
  ASSERT_EQ(again["messages"].size(), 2u);
  EXPECT_EQ(again["messages"][0]["content"], "Explain this differently");
}

TEST_F(TutorCallsTest, ServerRefusalsReachThePageWithTheirData) {
  server->post("/_dev/tutor", {{"available", false}});
  const json busy = failure(tutor.openThread("physics-00001"));
  EXPECT_EQ(busy["name"], "ApiError");
  EXPECT_EQ(busy["status"], 503);
  EXPECT_EQ(busy["data"]["reason"], "unavailable");
  EXPECT_EQ(busy["message"], "The tutor is busy right now.");
  server->post("/_dev/tutor", {{"available", true}});

  EXPECT_EQ(failure(tutor.openThread("not-in-the-bank"))["status"], 404);
  // The id is one path segment however it is spelled: it can never reach another route.
  for (const char* id : {"../threads", "t 1/messages", "t?x=1"})
    EXPECT_EQ(failure(tutor.sendMessage(id, "Hello"))["status"], 404) << id;
  for (const char* id : {"", ".", ".."})
    EXPECT_EQ(failure(tutor.sendMessage(id, "Hello"))["name"], "Error") << id;
}

TEST_F(TutorCallsTest, UnreachableServerIsStatusZero) {
  server->fault("/api/ai/threads", 0, 1, /*drop=*/true);
  const json lost = failure(tutor.openThread("physics-00001"));
  EXPECT_EQ(lost["status"], 0);
  EXPECT_EQ(lost["message"], net::kUnreachableMessage);
}

TEST_F(TutorCallsTest, MessagesWaitLongerThanOtherCalls) {
  // The message limit shortened to 600 ms so the test need not wait a minute.
  TutorCalls quick{rig.api, 600ms};
  server->fault("/api/ai/threads", 0, 1, false, 1500);
  const std::string thread = drive(rig.io, quick.openThread("physics-00002"))["id"];

  const std::string messages = "/api/ai/threads/" + thread + "/messages";
  server->fault(messages, 0, 1, false, 300);
  EXPECT_EQ(drive(rig.io, quick.sendMessage(thread, "Why?"))["role"], "assistant");
  server->fault(messages, 0, 1, false, 1500);
  const json late = failure(quick.sendMessage(thread, "Why?"));
  EXPECT_EQ(late["status"], 0);
  EXPECT_EQ(late["message"], net::kUnreachableMessage);
}

}  // namespace
}  // namespace kestrel::tutor
