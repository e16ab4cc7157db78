/*
 * Checks what UpdateGate::config() keeps of the server's reply and how it fails, with the dev
 * server answering. Tests shape the answer through a development route, a false body or a fault,
 * and TearDown sets the announced values back to null. The last two tests cover the call's own
 * rules: a 401 must not reach the sign-out handler, and the call's own time-out must end the wait.
 */
#include "core/update_gate/update_gate.h"

#include <gtest/gtest.h>

#include "core/runtime/errors.h"
#include "core/testing/signed_in_suite.h"

namespace kestrel::update_gate {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::drive;

class UpdateGateTest : public testing::SignedInSuite<UpdateGateTest> {
 protected:
  void TearDown() override {
    SignedInSuite::TearDown();
    server->post("/_dev/app-config",
                 {{"min_version", nullptr}, {"latest_version", nullptr}, {"update_url", nullptr}});
  }

  // The ApiError status of a call that must fail.
  int failureStatus(UpdateGate& subject) {
    try {
      drive(rig.io, subject.config());
    } catch (const runtime::ApiError& e) {
      return e.status();
    }
    ADD_FAILURE() << "the call did not fail";
    // Neither an HTTP status nor the 0 of a time-out, so the caller's comparison fails as well.
    return -1;
  }

  UpdateGate call{rig.api};
};

TEST_F(UpdateGateTest, ReadsTheVersionsTheServerAnnounces) {
  call.registerOperations(rig.table);
  server->post("/_dev/app-config", {{"min_version", "1.2.0"}, {"latest_version", "1.4.1"}});
  const json app =
      drive(rig.io, rig.table.run("core", {{"target", "updateGate"}, {"op", "config"}}));
  EXPECT_EQ(app["min_version"], "1.2.0");
  EXPECT_EQ(app["latest_version"], "1.4.1");
  // No update_url was posted above, so this is the link the dev server gives by itself.
  EXPECT_EQ(app["update_url"], server->origin() + "/download");
}

TEST_F(UpdateGateTest, KeepsOnlyTextFields) {
  // In turn: no app at all, an app that is not an object, and an app whose number and null are
  // dropped while its one text field stays.
  for (const auto& [body, expected] : std::vector<std::pair<std::string, json>>{
           {R"({})", json::object()},
           {R"({"app":"1.0"})", json::object()},
           {R"({"app":{"min_version":2,"latest_version":"2.0.1","update_url":null}})",
            {{"latest_version", "2.0.1"}}}}) {
    server->lie("/api/app/config", body);
    EXPECT_EQ(drive(rig.io, call.config()), expected) << body;
  }
}

TEST_F(UpdateGateTest, AnUpdateLinkThatIsNotAWebPageIsLeftOut) {
  for (const auto& [link, kept] :
       std::vector<std::pair<std::string, bool>>{{"https://kestrelapp.ng/download/1.4.1", true},
                                                 {"file:///home/student/.bashrc", false},
                                                 {"javascript:alert(1)", false},
                                                 {"mailto:a?attach=/etc/passwd", false},
                                                 {"http://example.com/download", false},
                                                 {"kestrelapp://b/ABC123", false}}) {
    SCOPED_TRACE(link);
    server->post("/_dev/app-config", {{"latest_version", "1.4.1"}, {"update_url", link}});
    const json app = drive(rig.io, call.config());
    EXPECT_EQ(app["latest_version"], "1.4.1");
    // A left-out key reads as null through the default, so one comparison covers both outcomes.
    EXPECT_EQ(app.value("update_url", json()), kept ? json(link) : json());
  }
}

TEST_F(UpdateGateTest, ARefusalNeverSignsTheStudentOut) {
  bool signedOut = false;
  rig.api.setUnauthorizedHandler([&]() -> boost::asio::awaitable<void> {
    signedOut = true;
    co_return;
  });
  server->fault("/api/app/config", 401);
  EXPECT_EQ(failureStatus(call), 401);
  // The run above may have left the io_context stopped; after restart() poll() runs whatever is
  // still queued, so a late sign-out would be seen.
  rig.io.restart();
  rig.io.poll();
  EXPECT_FALSE(signedOut);
}

TEST_F(UpdateGateTest, GivesUpAfterItsOwnTimeOut) {
  UpdateGate quick{rig.api, 200ms};
  // A 3000 ms delay against a 200 ms limit: no HTTP answer comes in time, hence status 0.
  server->fault("/api/app/config", 0, 1, false, /*delayMs=*/3000);
  EXPECT_EQ(failureStatus(quick), 0);
}

}  // namespace
}  // namespace kestrel::update_gate
