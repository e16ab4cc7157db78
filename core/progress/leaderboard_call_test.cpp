#include "core/progress/leaderboard_call.h"

#include <gtest/gtest.h>

#include "core/runtime/errors.h"
#include "core/testing/signed_in_suite.h"

namespace kestrel::progress {
namespace {

using json = nlohmann::json;
using testing::drive;

class LeaderboardCallTest : public testing::SignedInSuite<LeaderboardCallTest> {
 protected:
  json run(const std::string& period = "week") {
    return drive(rig.io, rig.table.run("core", {{"target", "leaderboard"},
                                                {"op", "board"},
                                                {"args", {{"period", period}}}}));
  }

  LeaderboardCall call{rig.api};
};

TEST_F(LeaderboardCallTest, AStudentWithoutXpThisWeekGetsTheServersEmptyBoard) {
  call.registerOperations(rig.table);
  EXPECT_EQ(run(), json({{"leaderboard", json::array()}, {"my_rank", nullptr}}));
}

TEST_F(LeaderboardCallTest, OnlyAKnownPeriodBecomesPartOfThePath) {
  call.registerOperations(rig.table);
  for (const char* period : {"week", "month", "all"}) {
    EXPECT_TRUE(run(period)["leaderboard"].is_array()) << period;
  }
  for (const char* period : {"week&x=1", "year", ""}) {
    EXPECT_THROW(drive(rig.io, call.board(period)), std::invalid_argument) << period;
  }
}

TEST_F(LeaderboardCallTest, KeepsWellFormedRowsInOrderAndLeavesTheRestOut) {
  call.registerOperations(rig.table);
  server->lie("/api/progress/leaderboard",
              R"({"leaderboard":[
                   {"rank":1,"name":"Ada O.","xp":1200,"is_me":false},
                   {"rank":0,"name":"Zero","xp":5},
                   {"rank":2,"name":7,"xp":900},
                   {"rank":2,"name":"No XP"},
                   "row",
                   {"rank":12,"name":"Me","xp":40,"is_me":true},
                   {"rank":13,"name":"Quiet","xp":3}],
                 "my_rank":12})");
  EXPECT_EQ(run(), json::parse(R"({"leaderboard":[
    {"rank":1,"name":"Ada O.","xp":1200,"is_me":false},
    {"rank":12,"name":"Me","xp":40,"is_me":true},
    {"rank":13,"name":"Quiet","xp":3,"is_me":false}], "my_rank":12})"));
}

TEST_F(LeaderboardCallTest, AReplyWithoutABoardIsAnEmptyOne) {
  for (const char* body : {R"({})", R"({"leaderboard":{"rank":1}})", R"([])"}) {
    server->lie("/api/progress/leaderboard", body);
    EXPECT_EQ(drive(rig.io, call.board("week"))["leaderboard"], json::array()) << body;
  }
}

TEST_F(LeaderboardCallTest, AServerErrorReachesTheCaller) {
  server->fault("/api/progress/leaderboard", 503);
  try {
    drive(rig.io, call.board("week"));
    FAIL() << "the call did not fail";
  } catch (const runtime::ApiError& e) {
    EXPECT_EQ(e.status(), 503);
  }
}

}  // namespace
}  // namespace kestrel::progress
